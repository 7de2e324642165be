#pragma once
// Code tables: modules whose documents are one row of a small table with a code, a name and a
// few columns (units, currencies, locations, partners …), shown in a list and edited one record
// at a time on the document workflow.
//
// The edit window's save checks, before the framework's: the code and the name are filled
// (blanks around them do not count and are dropped), the code fits its column, then the
// module's own checks, then the name is unique in the table ("已经有名称为'…'" + the module's
// noun), then the module's checks that follow the name's.  The code is unique ignoring case
// and blanks: the framework's key check says so before the save, and the table's unique index
// when another client saved the same code first (the same text).  Once saved, the code is
// fixed (its box is editable only for a new record).
//
// The checks are one function over the record (checkCodeTable), which the import of the
// module's list runs as well: a module gives its own rules as functions in its declaration,
// and KV_CODE_TABLE_IMPORT offers its list the import.
#include "core/Db.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "forms/FieldControls.h"
#include "forms/ModuleKit.h"
#include "engine/RecordImport.h"

#include <QtWidgets/QLineEdit>

namespace kv {

struct CodeTableDecl {
    QString table;        // "Mf_Uom"
    QString codeField;    // "UomCode"
    QString nameField;    // "CDesc"
    int codeLength = 10;  // characters the code column holds
    QString nameEnding;   // "的计量单位，不可以重复.."
    QString emptyCode = QStringLiteral("代码不可以为空");
    QString emptyName = QStringLiteral("名称不可以为空");
    // The module's own rules: after the code and name are filled, before the name's
    // uniqueness; and after it.
    std::function<void(RecordCheck&)> beforeName, afterName;
    // The values of a new record.
    std::function<void(Session&, DataSet&)> defaults;
    // Written with a new row, in its transaction.
    std::function<void(Session&, DataSet&)> afterInsert;
    // The refusal for another unique column of the table (the name's is known); empty: none.
    std::function<QString(const DataSet&, const QStringList& columns)> uniqueText;
};

inline QString codeTableNameTaken(const CodeTableDecl& decl, const QString& name)
{
    return QStringLiteral("已经有名称为") + sql::quoted(name) + decl.nameEnding;
}

// The checks of one record of a code table, in their order.
inline void checkCodeTable(RecordCheck& c, const CodeTableDecl& decl)
{
    c.trim(decl.codeField);
    c.trim(decl.nameField);
    if (c.text(decl.codeField).isEmpty())
        c.fail(decl.emptyCode);
    if (c.text(decl.nameField).isEmpty())
        c.fail(decl.emptyName);
    if (c.text(decl.codeField).size() > decl.codeLength)
        c.fail(QStringLiteral("代码不可以超过") + QString::number(decl.codeLength) + QStringLiteral("个字符.."));
    if (decl.beforeName)
        decl.beforeName(c);
    if (!c.text(decl.nameField).isEmpty() && c.takenByAnother(decl.table, decl.nameField, c.text(decl.nameField)))
        c.fail(codeTableNameTaken(decl, c.text(decl.nameField)));
    if (decl.afterName)
        decl.afterName(c);
}

// Offers the module's list the import of its records, with the checks of its edit window.
inline bool registerCodeTableImport(int code, const CodeTableDecl& decl)
{
    ImportDef def;
    def.table = decl.table;
    def.defaults = decl.defaults;
    def.afterInsert = decl.afterInsert;
    def.check = [decl](RecordCheck& c) { checkCodeTable(c, decl); };
    registerImport(code, std::move(def));
    return true;
}

class TCodeTableE : public TEditBaseForm {
public:
    TCodeTableE(Session& s, int code, CodeTableDecl decl) : TEditBaseForm(s, code), decl_(std::move(decl)) {}

    const CodeTableDecl& decl() const { return decl_; }

    void FormShow() override
    {
        setUp();
        if (auto* box = qobject_cast<QLineEdit*>(control(decl_.codeField))) {
            box->setMaxLength(decl_.codeLength);
            box->setToolTip(QStringLiteral("保存后不可修改"));
        }
        TEditBaseForm::FormShow();
    }

protected:
    QString text(const QString& field) const
    {
        const int f = EditBaseDataSet.findField(field);
        return f < 0 ? QString() : EditBaseDataSet.value(field).toString().trimmed();
    }

    void EditBaseDataSetNewRecord() override
    {
        if (decl_.defaults)
            decl_.defaults(session(), EditBaseDataSet);
    }

    void EditSaveClick() override
    {
        if (IsEditing) {
            binder()->commitPending();
            RecordCheck c(session(), EditBaseDataSet, BaseDocSid, RecordCheck::StopAtFirst);
            checkCodeTable(c, decl_);
        }
        TEditBaseForm::EditSaveClick();
    }

    void EditSaveInTransaction() override
    {
        if (BaseDocSid == 0 && decl_.afterInsert)
            decl_.afterInsert(session(), EditBaseDataSet);
    }

    QString UniqueViolationText(const QString& constraint, const QStringList& columns) override
    {
        if (columns.size() == 1 && columns.first().compare(decl_.nameField, Qt::CaseInsensitive) == 0)
            return codeTableNameTaken(decl_, text(decl_.nameField));
        const QString own = decl_.uniqueText ? decl_.uniqueText(EditBaseDataSet, columns) : QString();
        return own.isEmpty() ? TEditBaseForm::UniqueViolationText(constraint, columns) : own;
    }

private:
    CodeTableDecl decl_;
};

// The list of a code table: the declared columns, then the status and the audit columns,
// sorted by the code.
class TCodeTableList : public TqryBaseForm {
public:
    TCodeTableList(Session& s, int code, const QString& from, const QString& sortField) : TqryBaseForm(s, code)
    {
        this->from(from);
        sortBy(sortField);
    }
};

} // namespace kv

// Offers the list of module `code` the import of its records (declared by `declFn()`).
#define KV_CODE_TABLE_IMPORT(code, declFn) \
    [[maybe_unused]] static const bool kvImport_##declFn = ::kv::registerCodeTableImport((code), declFn())
