#include "windows_link.h"

namespace vorlan {

bool isDanglingWindowsLink(const WindowsPathReport& report) {
    bool link = report.listed && (report.listedAttributes & kWindowsReparsePoint) != 0;
    bool leadsNowhere = report.openError == kWindowsFileNotFound ||
                        report.openError == kWindowsPathNotFound ||
                        report.openError == kWindowsCannotResolveName;
    return link && leadsNowhere;
}

}  // namespace vorlan
