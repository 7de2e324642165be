// The module groups (module 100113, for the built-in sys only): the first level of the
// navigation tree and the order of every module list.  Groups delivered with the system keep
// their name and order and are never copied or deleted; groups of the users take codes and
// orders from 9910 to 9980.
#include "core/Db.h"
#include "core/SqlGuard.h"
#include "core/SqlText.h"
#include "forms/Helpers.h"
#include "forms/ModuleKit.h"

#include <QtGui/QAction>
#include <QtGui/QPalette>
#include <QtWidgets/QLineEdit>

namespace kv {
namespace {

// Query form over sys_ModGroup, with each group's status text, sorted by GrpSn.
class TfrmSys_ModGroup : public TqryBaseForm {
public:
    TfrmSys_ModGroup(Session& s, int code) : TqryBaseForm(s, code)
    {
        // The left join keeps a group even when its docStatus has no message text.
        from(u"sys_ModGroup A left join sys_Msg G on A.docStatus=G.Code and G.Class='docStatus'"_s);
        columns()
            .column(u"A.GrpCode"_s, u"模组代码"_s, 70)
            .column(u"A.GrpDesc"_s, u"模组名称"_s, 110)
            .column(u"A.GrpSn"_s, u"排列顺序"_s, 60)
            .column(u"A.IsBuiltIn"_s, u"内建"_s, 40)
            .column(u"A.addMemo"_s, u"附加说明"_s, 160)
            .column(u"A.docNum"_s, u"文件编号"_s, 100)
            .column(u"A.CrBy"_s, u"编辑人"_s, 70)
            .column(u"A.CrDate"_s, u"编辑时间"_s, 130)
            .column(u"A.ChkBy"_s, u"复核人"_s, 70)
            .column(u"A.ChkDate"_s, u"复核时间"_s, 130)
            .column(u"A.AppBy"_s, u"审批人"_s, 70)
            .column(u"A.AppDate"_s, u"审批时间"_s, 130)
            .column(u"G.msgText as DocStatusName"_s, u"文件状态"_s, 60)
            .column(u"A.ExpiryDate"_s, u"失效日期"_s, 130);
        sortBy(u"GrpSn"_s);
    }

    // The base call runs first. Copy and delete are then disabled for a built-in row, on the menu
    // as the base left it.
    void BaseFormPopupMenuPopup() override
    {
        TqryBaseForm::BaseFormPopupMenuPopup();
        if (builtIn()) {
            BaseFormPM_CopyFile->setEnabled(false);
            BaseFormPM_Del->setEnabled(false);
        }
    }

protected:
    // After the base checks, a built-in group is refused outright. Any other group is refused
    // while a module still names its GrpCode.
    void DeleteCheck() override
    {
        TqryBaseForm::DeleteCheck();
        if (builtIn())
            refuse(u"不能删除内建模组.."_s);
        // limit 1 is enough: one referencing module decides the refusal and supplies the name and
        // code shown in the message.
        Result m = session().db.run(u"Select ModCode,CDesc from sys_ModList Where GrpCode=? limit 1"_s,
                                    {BaseFormDataSet.value(u"GrpCode"_s).toString().trimmed()});
        if (m.rows() > 0)
            refuse(u"错误,此模组已被模块.."_s + m.text(0, 1).trimmed() + u"("_s + m.text(0, 0) + u")引用,不可删除.."_s);
    }

private:
    // With no current row the dataset is empty, and the group counts as not built-in.
    bool builtIn() const { return !BaseFormDataSet.isEmpty() && BaseFormDataSet.value(u"IsBuiltIn"_s).toBool(); }
};
KV_MODULE(100113, TfrmSys_ModGroup);

class TfrmSys_ModGroupE : public TEditBaseForm {
public:
    TfrmSys_ModGroupE(Session& s, int code) : TEditBaseForm(s, code)
    {
        header()
            .field(u"GrpCode"_s, u"模组代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"GrpDesc"_s, u"模组名称："_s).at(1, 0)
            .field(u"GrpSn"_s, u"排列顺序："_s).at(2, 0)
            .field(u"IsBuiltIn"_s, u"内建组别"_s).at(2, 1).readOnly()
            .field(u"addMemo"_s, u"附加说明："_s).at(3, 0).span(2);
    }

    // GrpCode is held to 4 characters. GrpDesc and GrpSn get their tag flag set and the default
    // palette before the base show.
    void FormShow() override
    {
        setUp();
        auto* code = qobject_cast<QLineEdit*>(control(u"GrpCode"_s));
        code->setMaxLength(4);
        code->setToolTip(u"保存后不可修改，自定模组代码限于9910~9980之间"_s);
        control(u"GrpSn"_s)->setToolTip(u"自定模组排列顺序限于9910~9980之间"_s);
        for (QWidget* w : {control(u"GrpDesc"_s), control(u"GrpSn"_s)}) {
            SetTagFlag(w, kTagOwnReadOnly, true);
            w->setPalette(QPalette());
        }
        // The base FormShow loads the record, so IsBuiltIn can only be read after it.
        TEditBaseForm::FormShow();
        // A new group, also a copy of another, is the users' own.
        if (BaseDocSid == 0)
            EditBaseDataSet[u"IsBuiltIn"_s] = false;
        // A built-in group keeps its name and order: the boxes stay read-only in editing too.
        if (EditBaseDataSet[u"IsBuiltIn"_s].asBool())
            for (QWidget* w : {control(u"GrpDesc"_s), control(u"GrpSn"_s)}) {
                // A built-in group's name and order boxes are made read-only after the base show,
                // and the tag flag is changed as well.
                SetReadOnlyState(w, true);
                SetTagFlag(w, kTagOwnReadOnly);
            }
    }

protected:
    // The checks apply only while editing. A failed check refuses, so the base save is never
    // reached.
    void EditSaveClick() override
    {
        if (IsEditing) {
            Session& s = session();
            DataSet& d = EditBaseDataSet;
            // Built-in groups lie outside the users' range.
            const bool check = !d[u"IsBuiltIn"_s].asBool();
            // The final flag turns the 9910–9980 range check off for built-in groups. Users'
            // groups are held to it, so a code or order of 9905 is refused.
            CheckIntRange(s, 9910, 9980, u"自定义模组代码"_s, true, {}, check, d[u"GrpCode"_s].asString());
            CheckIntRange(s, 9910, 9980, u"排列顺序"_s, true, {}, check, d[u"GrpSn"_s].asString());
            const QString name = d[u"GrpDesc"_s].asString().trimmed();
            if (name.isEmpty())
                refuse(u"名称不可以为空"_s);
            CheckIdentifier(s, name, u"模组名称"_s, false);
            // Sid<>BaseDocSid leaves the record itself out, so saving a group under its own
            // unchanged name passes. For a new record, BaseDocSid is 0.
            if (s.db.run(u"Select Sid from sys_ModGroup where Sid<>? and GrpDesc=?"_s, {BaseDocSid, name}).rows() > 0)
                refuse(u"已经有名称为"_s + sql::quoted(name) + u"的模组，不可以重复.."_s);
            // The order is compared as an integer. For example, a second group with GrpSn 9920 is
            // refused when one already has 9920.
            if (s.db.run(u"Select Sid from sys_ModGroup where Sid<>? and GrpSn=?"_s, {BaseDocSid, d[u"GrpSn"_s].asInt()}).rows() > 0)
                refuse(u"已经有排列顺序为"_s + sql::quoted(d[u"GrpSn"_s].asString()) + u"的模组，不可以重复.."_s);
        }
        TEditBaseForm::EditSaveClick();
    }
};
KV_MODULE(100113, TfrmSys_ModGroupE);

} // namespace
} // namespace kv
