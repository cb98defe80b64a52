// Sample-rate conversion of the user's recordings to a scene's rate, with
// libsamplerate's best sinc converter.
#pragma once

#include <vector>

namespace ovntool {

// x at from_rate, returned at to_rate (a copy when the rates are equal);
// throws ToolError if the converter fails.
std::vector<double> resample(const std::vector<double> &x, int from_rate, int to_rate);

} // namespace ovntool
