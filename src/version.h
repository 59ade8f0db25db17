// The version banner.
#pragma once

namespace vorlan {

// The current version, and the latest published one as npm reports it, with a hint when they differ.
void printVersionInfo();

}  // namespace vorlan
