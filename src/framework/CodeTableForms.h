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
#include "core/Db.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "framework/FieldControls.h"
#include "framework/ModuleKit.h"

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
};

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
                   .db.run(QStringLiteral("select 1 from ") + sql::identifier(decl_.table) + QStringLiteral(" where Sid<>? and ")
                               + sql::identifier(field) + QStringLiteral("=? limit 1"),
                           {BaseDocSid, value})
                   .rows()
               > 0;
    }
    QString nameTakenText(const QString& name) const { return QStringLiteral("已经有名称为") + sql::quoted(name) + decl_.nameEnding; }

    void EditSaveClick() override
    {
        if (IsEditing) {
            binder()->commitPending();
            trimField(decl_.codeField);
            trimField(decl_.nameField);
            if (text(decl_.codeField).isEmpty())
                refuse(decl_.emptyCode);
            if (text(decl_.nameField).isEmpty())
                refuse(decl_.emptyName);
            if (text(decl_.codeField).size() > decl_.codeLength)
                refuse(QStringLiteral("代码不可以超过") + QString::number(decl_.codeLength) + QStringLiteral("个字符.."));
            checkBeforeName();
            if (takenByAnother(decl_.nameField, text(decl_.nameField)))
                refuse(nameTakenText(text(decl_.nameField)));
            checkAfterName();
        }
        TEditBaseForm::EditSaveClick();
    }

    QString UniqueViolationText(const QString& constraint, const QStringList& columns) override
    {
        if (columns.size() == 1 && columns.first().compare(decl_.nameField, Qt::CaseInsensitive) == 0)
            return nameTakenText(text(decl_.nameField));
        const QString own = uniqueText(columns);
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
