#pragma once
// Moving a date by whole months or years, as the calendar's "<", ">", "<<"
// and ">>" do: the day stays, cut to the length of the new month (31 January
// plus one month is 28 or 29 February), and the result may be kept between
// two limits.

#include "job/JobDate.h"

// `date` moved by `months` (negative: back); the time of day is kept. A date
// that is not valid is returned as it is.
JobDate ShiftMonths(const JobDate& date, int months);

// `date` kept between `earliest` and `latest`; a limit that is not valid
// does not apply.
JobDate ClampDate(const JobDate& date, const JobDate& earliest, const JobDate& latest);
