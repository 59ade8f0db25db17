/*
 * Combines a path's directory listing and open error into one verdict.
 */
#include "windows_link.h"

namespace vorlan {

bool isWindowsLinkThatFailedToOpen(const WindowsPathReport& report) {
    // Attributes count only for a listed entry.
    bool link = report.listed && (report.listedAttributes & kWindowsReparsePoint) != 0;
    return link && report.openError != 0;
}

}  // namespace vorlan
