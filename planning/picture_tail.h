#pragma once
// A video's sound often runs on past its last picture. A last piece planned wholly in that stretch
// would hold sound alone, so it joins the piece before it, as a short remainder does.

#include "planning/segment.h"

#include <optional>

// The plan with its last piece joined to the one before, when that last piece is a body piece
// that starts at or after `picture_end` (the end of the video's last picture, in the plan's
// times); none when nothing changes.
std::optional<SegmentPlan> join_pictureless_last(const SegmentPlan& plan, double picture_end);
