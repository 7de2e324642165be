#pragma once
// The failure of a report run.  `stage` says where the run was when it failed and selects the
// text the output window shows before the system message; message() is the whole text to show
// (prefix included), detail() the system message alone.
#include "core/Errors.h"

namespace kv::reports {

class ReportError : public kv::Error {
public:
    // A refusal before anything was filled (too many rows or columns): message shown as is.
    static constexpr int Refused = -1;
    static constexpr int TempFile = 0;    // the temporary workbook could not be written; detail:
                                          // path + "\r\n系统信息:" + the system message
    static constexpr int Open = 550;      // the template is not a readable workbook
    static constexpr int Fill = 1010;     // markers, filling, pagination
    static constexpr int Preview = 1020;
    static constexpr int File = 1021;
    static constexpr int Printer = 1022;

    // An error of the given stage: message() = the stage's text + detail.
    ReportError(int stage, const QString& detail)
        : Error(stagePrefix(stage) + detail), stage_(stage), detail_(detail) {}
    // An error whose whole text is fixed (template errors, limits): shown without a prefix.
    static ReportError exact(int stage, const QString& text) { return ReportError(stage, text, 0); }

    int stage() const noexcept { return stage_; }
    const QString& detail() const noexcept { return detail_; }

    // The text shown before the system message of a failed stage.
    static QString stagePrefix(int stage);

private:
    ReportError(int stage, const QString& text, int) : Error(text), stage_(stage), detail_(text) {}
    int stage_;
    QString detail_;
};

} // namespace kv::reports
