#pragma once
// Writes the notes of the job's contents array (ZipContentsEvents.h) to the
// activity log, as "CZipFileInfoArray::SortObjects %d" and its companions;
// the per-entry lines of a sort only when extended logging is on.

#include "zip/ZipContentsEvents.h"

class ZipContentsLog final : public IZipContentsListener {
public:
    void OnContentsEvent(const ZipContentsEvent& event) override;
    bool WantsDetail() const override;
};
