#pragma once
// What the modules of Part 7.3 share: each is one code table (a code, a name, a few columns)
// shown in a list and edited one record at a time on the document workflow.
//
// The edit window's save checks, before the framework's: the code and the name are filled
// (blanks around them do not count and are dropped), the code fits its column, then the
// module's own checks, then the name is unique in the table ("已经有名称为'…'" + the module's
// noun), then the module's checks that follow the name's.  The code is unique ignoring case
// and blanks: the framework's key check says so before the save, and the table's unique index
// when another client saved the same code first (the same text).  Once saved, the code is
// fixed (its box is editable only for a new record).
#include "core/Db.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "framework/FieldControls.h"
#include "framework/ModuleKit.h"

#include <QtWidgets/QLineEdit>

namespace kv {

struct CodeTableSpec {
    QString table;        // "Mf_Uom"
    QString codeField;    // "UomCode"
    QString nameField;    // "CDesc"
    int codeLength = 10;  // characters the code column holds
    QString nameEnding;   // "的计量单位，不可以重复.."
    QString emptyCode = QStringLiteral("代码不可以为空");
    QString emptyName = QStringLiteral("名称不可以为空");
};

class TCodeTableE : public TEditBaseForm {
public:
    TCodeTableE(Session& s, int code, CodeTableSpec spec) : TEditBaseForm(s, code), spec_(std::move(spec)) {}

    const CodeTableSpec& spec() const { return spec_; }

    void FormShow() override
    {
        setUp();
        if (auto* box = qobject_cast<QLineEdit*>(control(spec_.codeField))) {
            box->setMaxLength(spec_.codeLength);
            box->setToolTip(QStringLiteral("保存后不可修改"));
        }
        TEditBaseForm::FormShow();
    }

protected:
    // Checks of the module after the code and name are filled, before the name's uniqueness.
    virtual void checkBeforeName() {}
    // Checks of the module after the name's uniqueness.
    virtual void checkAfterName() {}
    // The refusal for another unique column of the table (the name's is known); empty: none.
    virtual QString uniqueText(const QStringList&) { return {}; }

    QString text(const QString& field) const
    {
        const int f = EditBaseDataSet.findField(field);
        return f < 0 ? QString() : EditBaseDataSet.value(field).toString().trimmed();
    }
    // A text field without its surrounding blanks (what the table keeps).
    void trimField(const QString& field)
    {
        if (EditBaseDataSet.findField(field) < 0 || EditBaseDataSet[field].isNull())
            return;
        const QString v = EditBaseDataSet[field].asString();
        if (v != v.trimmed())
            EditBaseDataSet[field] = v.trimmed();
    }
    // Another row of the table with this value in `field` (exactly, as stored).
    bool takenByAnother(const QString& field, const QVariant& value) const
    {
        return session()
                   .db.run(QStringLiteral("select 1 from ") + sql::identifier(spec_.table) + QStringLiteral(" where Sid<>? and ")
                               + sql::identifier(field) + QStringLiteral("=? limit 1"),
                           {BaseDocSid, value})
                   .rows()
               > 0;
    }
    QString nameTakenText(const QString& name) const { return QStringLiteral("已经有名称为") + sql::quoted(name) + spec_.nameEnding; }

    void EditSaveClick() override
    {
        if (IsEditing) {
            binder()->commitPending();
            trimField(spec_.codeField);
            trimField(spec_.nameField);
            if (text(spec_.codeField).isEmpty())
                refuse(spec_.emptyCode);
            if (text(spec_.nameField).isEmpty())
                refuse(spec_.emptyName);
            if (text(spec_.codeField).size() > spec_.codeLength)
                refuse(QStringLiteral("代码不可以超过") + QString::number(spec_.codeLength) + QStringLiteral("个字符.."));
            checkBeforeName();
            if (takenByAnother(spec_.nameField, text(spec_.nameField)))
                refuse(nameTakenText(text(spec_.nameField)));
            checkAfterName();
        }
        TEditBaseForm::EditSaveClick();
    }

    QString UniqueViolationText(const QString& constraint, const QStringList& columns) override
    {
        if (columns.size() == 1 && columns.first().compare(spec_.nameField, Qt::CaseInsensitive) == 0)
            return nameTakenText(text(spec_.nameField));
        const QString own = uniqueText(columns);
        return own.isEmpty() ? TEditBaseForm::UniqueViolationText(constraint, columns) : own;
    }

private:
    CodeTableSpec spec_;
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
