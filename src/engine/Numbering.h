#pragma once
// Document numbering: each document module's record in sys_docNum holds a number template
// and its counter (its document settings are read with the module, engine/Module.h).
//
// Template variables (any letter case, replaced in this order): :YYYY :YY :MM :DD :COCODE
// :USERCODE :SN :KEYCODE.  The counter restarts yearly, monthly or daily (CycleType 1–3); past
// snLen digits it keeps counting, one digit wider.  A number is drawn in a short transaction
// of its own that locks the record (on a second connection while one is open on the shared
// one): two clients never get the same number, and a number handed out is never given back,
// even when the save that asked for it fails.
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kv {

class DataSet;
class Session;

// Pads on the left with zeros to `length` (2–10); a longer text or another length is a
// design error.
QString fillZeroStr(Session& s, const QString& text, int length);

// The next number of the module, advancing its counter.
QString GenerateDocNum(Session& s, int modCode, const QString& keyCode);

// A sample number from the given values, nothing written (the numbering editor).  A sample
// longer than 30 characters is refused with the design error's text instead of ending the
// program: the editor is where a template is put right.
QString sampleDocNum(Session& s, int modCode, const QString& templ, int snLen, int nextSn);

// The module picker of the numbering editor: document modules the user may see, with the
// columns the save checks read and canNew (1: the module has no numbering record yet).
void openDocNumModulePicker(Session& s, DataSet& picker);

// The key code a module passes: its header key column's value, or "KeyCodeNotSet" when the
// key is the document number or the Sid.
QString keyCodeFor(const QString& keyField, const QString& value);

// The save checks of a numbering record (the current record of `rec`, a row of sys_docNum),
// in their order, against the module picker; each refusal shows its message and stops.
void checkDocNumBeforeSave(Session& s, const DataSet& rec, const DataSet& picker);
// The notices after a numbering record was saved (they stop nothing).
QStringList docNumNoticesAfterSave(Session& s, const DataSet& rec, const DataSet& picker);

} // namespace kv
