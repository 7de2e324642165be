// The numbering records (module 100130, for the built-in sys only): one row per document
// module with its number template, counter and document settings, listed by module group.
#include "forms/FieldControls.h"
#include "forms/ModuleKit.h"
#include "engine/Numbering.h"

#include <QtCore/QEvent>
#include <QtCore/QSet>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <algorithm>

namespace kv {
namespace {

// Query form over sys_docNum, one row per numbering record, shown with its module's name and doc
// type and with the cycle-type and status texts looked up in sys_Msg.
class TfrmDocNum : public TqryBaseForm {
public:
    TfrmDocNum(Session& s, int code) : TqryBaseForm(s, code)
    {
        // s.AuthModFilter is appended to the on-clause of the sys_Modlist join, so only records
        // whose module passes the session's filter are listed. The two left joins keep a record
        // even when its CycleType or docStatus has no message text; the name column is then empty.
        from(u"sys_docNum A join sys_Modlist B on A.ModCode=B.ModCode"_s + s.AuthModFilter
             + u" left join sys_Msg E on E.Class='snCyCleType' and A.CycleType=E.Code"
               " left join sys_Msg G on G.Class='docStatus' and A.docStatus=G.Code"_s);
        // Visible columns are listed in display order with title and width. docNum and docStatus
        // are hidden, but they are still selected, so each row carries them.
        columns()
            .column(u"B.CDesc as ModName"_s, u"模块名称"_s, 110)
            .column(u"B.DocType"_s, u"文件类型"_s, 70)
            .column(u"A.CDesc"_s, u"文件类型名称"_s, 110)
            .column(u"A.DocNumStr"_s, u"编号算式"_s, 130)
            .column(u"E.msgText as CycleTypeName"_s, u"序号循环"_s, 60)
            .column(u"A.StartSn"_s, u"起始序号"_s, 60)
            .column(u"A.nextSn"_s, u"下一序号"_s, 60)
            .column(u"A.snLen"_s, u"序号长度"_s, 60)
            .column(u"A.lastSnDate"_s, u"序号日期"_s, 130)
            .column(u"A.needApp"_s, u"必需审批"_s, 60)
            .column(u"A.NoCheckNeed"_s, u"审批前不需复核"_s, 90)
            .column(u"A.DocInFlowCanModify"_s, u"允许修改流程中文件"_s, 110)
            .column(u"A.DocInFlowCanDelete"_s, u"允许删除流程中文件"_s, 110)
            .column(u"A.canResetStatus"_s, u"允许重置状态"_s, 80)
            .column(u"A.docListFilter"_s, u"工作台过滤条件"_s, 160)
            .column(u"G.msgText as DocStatusName"_s, u"状态"_s, 60)
            .column(u"A.CrBy"_s, u"编辑人"_s, 70)
            .column(u"A.CrDate"_s, u"编辑日期"_s, 130)
            .hidden(u"A.docNum"_s)
            .hidden(u"A.docStatus"_s);
        // The group box offers only groups holding at least one module with a non-empty DocType,
        // under the same AuthModFilter, in group order. The chosen code filters the list on
        // B.GrpCode.
        useCodeBox(u"模块组别："_s,
                   u"Select Distinct A.GrpCode As Code,B.GrpDesc as Name,B.GrpSn From Sys_Modlist A join sys_ModGroup B on "
                   "A.GrpCode=B.GrpCode And coalesce(A.DocType,'')<>''"_s
                       + s.AuthModFilter + u" Order by B.GrpSn,A.GrpCode"_s,
                   u"B.GrpCode"_s);
        // A numbering record is made for one module; copying another module's makes no sense.
        AllowCopyFile = false;
    }
};
KV_MODULE(100130, TfrmDocNum);

class TfrmDocNumE : public TEditBaseForm {
public:
    // The module lookup offers only modules with a non-blank doc type, limited by AuthModFilter
    // and ordered by code. FormShow later hides the entries that picker_ does not hold.
    TfrmDocNumE(Session& s, int code) : TEditBaseForm(s, code)
    {
        // The stock and finance types are not offered here: they come with the module
        // definitions.
        header()
            .field(u"ModCode"_s, u"所属模块："_s,
                   Lookup::query(u"Select A.ModCode as Code,A.CDesc as Name from sys_ModList A where coalesce(A.docType,'')<>''"_s
                                 + s.AuthModFilter + u" Order by A.ModCode"_s))
            .at(0, 0).span(2).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"类型名称："_s).at(1, 0)
            .field(u"CycleType"_s, u"序号循环："_s, Lookup::catalogue(u"snCyCleType"_s)).at(1, 1)
            .field(u"DocNumStr"_s, u"编号算式："_s).at(2, 0).span(2)
            .field(u"startSn"_s, u"起始序号："_s).at(3, 0)
            .field(u"snLen"_s, u"序号长度："_s).at(3, 1)
            .field(u"nextSn"_s, u"下一序号："_s).at(4, 0)
            .field(u"LastSnDate"_s, u"序号日期："_s, Ctl::Date).at(4, 1)
            .field(u"needApp"_s, u"必需审批"_s).at(5, 0)
            .field(u"NoCheckNeed"_s, u"审批前不需复核"_s).at(5, 1)
            .field(u"DocInFlowCanModify"_s, u"允许修改审批流程中的文件"_s).at(6, 0).span(2)
            .field(u"DocInFlowCanDelete"_s, u"允许删除审批流程中的文件"_s).at(7, 0).span(2)
            .field(u"canResetStatus"_s, u"允许重置已审批文件的状态"_s).at(8, 0).span(2)
            .field(u"docListFilter"_s, u"工作台过滤："_s).at(9, 0).span(2);
    }

    void FormShow() override
    {
        setUp();
        // The sample box and its connections are made on the first show only. sample_ stays
        // non-null after that, so showing again does not connect toggled and fieldEdited a second
        // time.
        if (!sample_)
            addSampleBox();
        // Checked at save: any module the user may see for the record being edited, only those
        // without a record yet for a new one.
        openDocNumModulePicker(session(), picker_);
        // The filter is set on picker_ before the base FormShow. The set of offered codes built
        // below therefore reflects it.
        if (BaseDocSid == 0)
            picker_.setFilterText(u"([canNew] = 1)"_s);
        else
            picker_.clearFilter();
        TEditBaseForm::FormShow();
        // offered collects the ModCode of each row that picker_ reports after its filter.
        QSet<int> offered;
        for (int i = 0; i < picker_.recordCount(); ++i)
            offered << picker_.rowValue(i, picker_.findField(u"ModCode"_s)).toInt();
        auto* modules = qobject_cast<QComboBox*>(control(u"ModCode"_s));
        auto* choices = qobject_cast<QListView*>(modules->view());
        // Item 0 is skipped. For each other item, the text before the first "-)" is read as the
        // module code: an item "100130-)…" gives 100130. An item whose code is not in offered is
        // hidden from the drop-down list but stays in the combo box.
        for (int i = 1; i < modules->count(); ++i)
            choices->setRowHidden(i, !offered.contains(modules->itemText(i).section(u"-)"_s, 0, 0).toInt()));
        // The first show matches NoCheckNeed to the loaded needApp value. After that, the toggled
        // connection made in addSampleBox keeps the two in step.
        control(u"NoCheckNeed"_s)->setVisible(EditBaseDataSet[u"needApp"_s].asBool());
        // Each show starts the sample box with the prompt, not with a number left from an earlier
        // record.
        sample_->setText(kSamplePrompt);
    }

protected:
    // Defaults for a new record, including fields not placed on this form (FaMainAmt, IOType,
    // VenIOType, FaType). Approval is required, the number width is 3, and both the start and next
    // numbers are 1.
    void EditBaseDataSetNewRecord() override
    {
        DataSet& d = EditBaseDataSet;
        for (const char* f : {"NoCheckNeed", "DocInFlowCanModify", "DocInFlowCanDelete", "canResetStatus", "FaMainAmt"})
            d[QLatin1String(f)] = false;
        for (const char* f : {"CycleType", "IOType", "VenIOType", "FaType"})
            d[QLatin1String(f)] = 0;
        d[u"needApp"_s] = true;
        d[u"snLen"_s] = 3;
        d[u"startSn"_s] = 1;
        d[u"nextSn"_s] = 1;
        // The number date is taken from the server, not from the client's clock.
        d[u"LastSnDate"_s] = GetServerDate(session());
    }

    // The numbering checks run only while the form is editing, and they run before the base save
    // writes anything. Every notice returned after the save is shown as a warning.
    void EditSaveClick() override
    {
        if (IsEditing)
            checkDocNumBeforeSave(session(), EditBaseDataSet, picker_);
        TEditBaseForm::EditSaveClick();
        for (const QString& notice : docNumNoticesAfterSave(session(), EditBaseDataSet, picker_))
            session().prompter.message(notice, MsgKind::Warning);
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A double-click on the sample box builds a sample number and is consumed. Focus-out
        // restores the prompt, but the event is still passed on to the base filter.
        if (o == sample_ && e->type() == QEvent::MouseButtonDblClick) {
            runCommand(session(), [&] { showSample(); });
            return true;
        }
        if (o == sample_ && e->type() == QEvent::FocusOut)
            sample_->setText(kSamplePrompt);
        return TEditBaseForm::eventFilter(o, e);
    }

private:
    // One prompt text, shared by FormShow and eventFilter, so the box always returns to the same
    // wording.
    static inline const QString kSamplePrompt = u"双击此处显示当前算式生成的示例编号.."_s;

    void addSampleBox()
    {
        control(u"nextSn"_s)->setToolTip(u"为避免编号重复，请勿手动修改下一序号"_s);
        control(u"LastSnDate"_s)->setToolTip(u"会自动更新，勿手动调整"_s);
        control(u"DocNumStr"_s)->setToolTip(u":COCODE--本公司代码    :USERCODE--用户代码\n:YYYY-------年份四位      :YY------------年份两位\n"
                                             ":MM-----------月份           :DD-------------日期\n:KEYCODE--关键字代码  :SN-------------序列号"_s);
        // needApp's toggled signal drives NoCheckNeed's visibility directly, so the review option
        // appears only while approval is required.
        connect(qobject_cast<QCheckBox*>(control(u"needApp"_s)), &QCheckBox::toggled, control(u"NoCheckNeed"_s), &QWidget::setVisible);
        // Each edited field goes through fieldLeft inside runCommand, like the other user actions
        // on this form.
        connect(binder(), &ControlBinder::fieldEdited, this, [this](const QString& f) { runCommand(session(), [&] { fieldLeft(f); }); });
        // The box is a child of EditBaseDataPanel. It sits on grid row 10 across two columns, just
        // under docListFilter on row 9. The panel's minimum height grows to the box's bottom plus
        // 10 pixels, so the box is not cut off.
        sample_ = new QLineEdit(EditBaseDataPanel);
        sample_->setObjectName(u"SampleDocNum"_s);
        sample_->setReadOnly(true);
        FieldDecl place;
        place.row = 10;
        place.span = 2;
        sample_->setGeometry(binder()->grid().controlRect(place));
        EditBaseDataPanel->setMinimumHeight(sample_->geometry().bottom() + 10);
        // Without this filter, double-clicks and focus changes on the box would never reach
        // eventFilter.
        sample_->installEventFilter(this);
    }

    // What the user entered, on leaving the box: the template in capitals, and a start
    // number, width and next number that fit together.
    void fieldLeft(const QString& field)
    {
        DataSet& d = EditBaseDataSet;
        // digits counts the characters of the value's decimal text. For example, 1500 gives 4; a
        // negative value counts its sign, so -5 gives 2.
        auto digits = [&](const QString& f) { return int(QString::number(d[f].asInt()).size()); };
        // Field names are compared in lower case. d[field] still uses the name exactly as it was
        // passed.
        const QString f = field.toLower();
        // The template is reassigned only when upper-casing changes it. A template already in
        // capitals is left untouched.
        if (f == u"docnumstr"_s && d[field].asString() != d[field].asString().toUpper())
            d[field] = d[field].asString().toUpper();
        // Example: startSn 1500 entered while snLen is 3 and nextSn is 1 raises snLen to 4 and
        // nextSn to 1500. An empty start number becomes 1 first.
        if (f == u"startsn"_s) {
            if (d[field].isNull())
                d[field] = 1;
            if (digits(field) > d[u"snLen"_s].asInt())
                d[u"snLen"_s] = digits(field);
            if (d[field].asInt() > d[u"nextSn"_s].asInt())
                d[u"nextSn"_s] = d[field].asInt();
        } else if (f == u"snlen"_s || f == u"nextsn"_s) {
            // snLen never ends below the digit count of startSn or nextSn. For example, setting
            // snLen to 2 while nextSn is 120 puts it back to 3. A larger entered width is kept.
            d[u"snLen"_s] = std::max({d[u"snLen"_s].asInt(), digits(u"startSn"_s), digits(u"nextSn"_s)});
        }
    }

    // The sample uses the unsaved values on screen: module, template, width and next number.
    // refuse stops it when no module is chosen or the template is blank.
    void showSample()
    {
        DataSet& d = EditBaseDataSet;
        if (d[u"ModCode"_s].asInt() == 0)
            refuse(u"请先选择模块"_s);
        if (d[u"DocNumStr"_s].asString().trimmed().isEmpty())
            refuse(u"请输入编号算式"_s);
        sample_->setText(
            sampleDocNum(session(), d[u"ModCode"_s].asInt(), d[u"DocNumStr"_s].asString(), d[u"snLen"_s].asInt(), d[u"nextSn"_s].asInt()));
    }

    // picker_ holds the modules loaded by openDocNumModulePicker. FormShow uses it to decide which
    // modules to offer, and the save checks and notices also receive it.
    DataSet picker_;
    // sample_ is null until the first FormShow creates it.
    QLineEdit* sample_ = nullptr;
};
// The edit form is registered under the same module code as the list form.
KV_MODULE(100130, TfrmDocNumE);

} // namespace
} // namespace kv
