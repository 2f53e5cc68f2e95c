#include "media/DiscProgress.h"

#include <algorithm>

int DiscPercent(int64_t done, int64_t total)
{
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // done < total here, so the product only overflows for totals near the
    // 64-bit limit; divide first there.
    const int64_t percent =
        done <= INT64_MAX / 100 ? done * 100 / total : done / (total / 100 + 1);
    return static_cast<int>(std::min<int64_t>(percent, 99));
}
