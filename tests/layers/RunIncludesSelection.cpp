// The run's plumbing sits below the selection rules.
#include "engine/run/Progress.h"
#include "engine/selection/Selection.h"
