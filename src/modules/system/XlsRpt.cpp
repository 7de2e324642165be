// The report catalogue (module 100142): report definitions as documents — a name, the
// template workbook, the module and window kind a module report serves, pagination, and for a
// general report its query, parameters and grants.  Reports come into being only by importing
// a template or saving one as another; the template is changed only through "编辑".
#include "core/Db.h"
#include "core/SqlGuard.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "forms/Helpers.h"
#include "engine/Locks.h"
#include "forms/ModuleKit.h"
#include "engine/ReportCatalogue.h"
#include "security/Rights.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {
namespace {

// Modules whose windows print nothing of their own.
const QString kNoReportModules = u" And A.ModCode not in(100120,100150,400152,800165,800210,800220,800230,900290)"_s;
// The three window kinds a module report can serve. The import dialog passes the chosen position
// in this list as the report's kind, and the edit window lists the same items for xlsRptListIn, so
// their order is part of the stored meaning.
const QStringList kKinds = {u"列表窗口"_s, u"编辑窗口"_s, u"附加窗口"_s};
// Tree role that holds a node's level: 1 for the two top branches, 2 for a module group and 3 for
// a module, while Qt::UserRole holds the node's key. A node without this role, such as the root,
// reads as level 0.
constexpr int kLevelRole = Qt::UserRole + 1;

// Puts body above an OK/Cancel box in a new vertical layout on d. OK is wired to the callback
// rather than to accept, so the dialog stays open unless the callback accepts it itself. Both
// OkClick methods call accept only as their last step, after any refusal has already been thrown.
void buttons(QDialog* d, QLayout* body, const std::function<void()>& ok)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    box->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    box->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
    QObject::connect(box, &QDialogButtonBox::accepted, d, ok);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    auto* v = new QVBoxLayout(d);
    if (auto* f = qobject_cast<QFormLayout*>(body))
        v->addLayout(f);
    else
        v->addLayout(body);
    v->addWidget(box);
}

// ---------------------------------------------------------------- import

class TfrmXlsRptImport : public QDialog {
public:
    // target is only shown as text. modCode is 0 when general is set, because ImportClick passes 0
    // for the general branch.
    TfrmXlsRptImport(Session& s, const QString& target, int modCode, bool general, QWidget* parent)
        : QDialog(parent), s_(s), modCode_(modCode), general_(general)
    {
        setObjectName(u"TfrmXlsRptImport"_s);
        setWindowTitle(u"导入报表模板"_s);
        auto* form = new QFormLayout;
        form->addRow(u"导入到："_s, new QLabel(target, this));
        file_ = new QLineEdit(this);
        file_->setObjectName(u"FileName"_s);
        auto* pick = new QPushButton(u"..."_s, this);
        pick->setObjectName(u"PickFile"_s);
        pick->setFixedWidth(30);
        // The file picker runs through runCommand, like every other action in this module, so a
        // refusal raised inside it is handled the same way.
        connect(pick, &QPushButton::clicked, this, [this] { runCommand(s_, [&] { pickFile(); }); });
        auto* fileRow = new QHBoxLayout;
        fileRow->addWidget(file_);
        fileRow->addWidget(pick);
        form->addRow(u"模板文件："_s, fileRow);
        name_ = new QLineEdit(this);
        name_->setObjectName(u"RptName"_s);
        // The 50-character limit matches the left(50) cuts in pickFile and in the save-as dialog.
        name_->setMaxLength(50);
        form->addRow(u"报表名称："_s, name_);
        kind_ = new QComboBox(this);
        kind_->setObjectName(u"RptKind"_s);
        kind_->addItems(kKinds);
        form->addRow(u"报表使用范围："_s, kind_);
        // A general report still shows the kind combo, and its index is still passed on. The note
        // only tells the user that the value carries no meaning for this type of report.
        if (general_) {
            kind_->setToolTip(u"注：综合报表不区分使用范围.."_s);
            form->addRow(QString(), new QLabel(u"注：综合报表不区分使用范围.."_s, this));
        }
        buttons(this, form, [this] { runCommand(s_, [&] { OkClick(); }); });
        resize(420, sizeHint().height());
    }

    void pickFile()
    {
        const QString f = s_.prompter.openFileName(u"选择Excel模板文件"_s, QString(), u"Excel文件 (*.xlsx *.xls)"_s);
        // An empty name means the user cancelled the picker. The current file and name are then
        // left as they were.
        if (f.isEmpty())
            return;
        file_->setText(f);
        // The name defaults to the file's, without its extension, as long as a name may be.
        name_->setText(QFileInfo(f).completeBaseName().left(50).trimmed());
    }

    // Only the file path is trimmed here. The name goes to importReport exactly as typed and is
    // trimmed only for the success message. If importReport throws, the dialog is never accepted
    // and sid stays 0.
    void OkClick()
    {
        ReportImport r;
        r.file = file_->text().trimmed();
        r.name = name_->text();
        r.modCode = modCode_;
        r.general = general_;
        r.kind = kind_->currentIndex();
        sid = importReport(s_, r);
        s_.prompter.message(u"成功导入报表 "_s + r.name.trimmed());
        accept();
    }

    // Key of the newly imported report, which ImportClick reads after an accepted dialog to
    // reposition the list. It stays 0 until OkClick succeeds.
    int sid = 0;

private:
    Session& s_;
    int modCode_;
    bool general_;
    QLineEdit *file_, *name_;
    QComboBox* kind_;
};

// ---------------------------------------------------------------- save as

class TfrmXlsRptSaveAs : public QDialog {
public:
    // sid is the source report. name, general and modCode only preset the fields and come from the
    // list's current row.
    TfrmXlsRptSaveAs(Session& s, int sid, const QString& name, bool general, int modCode, QWidget* parent)
        : QDialog(parent), s_(s), sid_(sid)
    {
        setObjectName(u"TfrmXlsRptSaveAs"_s);
        setWindowTitle(u"报表模板另存"_s);
        auto* form = new QFormLayout;
        // The default is the old name plus "(新)", cut to 50 characters and then trimmed. For
        // example, a 49-character name plus 3 characters gives 52, and cutting to 50 leaves the
        // name followed by "(新".
        name_ = new QLineEdit(QString(name + u"(新)"_s).left(50).trimmed(), this);
        name_->setObjectName(u"RptName"_s);
        name_->setMaxLength(50);
        form->addRow(u"报表名称："_s, name_);
        asModule_ = new QRadioButton(u"模块报表"_s, this);
        asModule_->setObjectName(u"AsModule"_s);
        asGeneral_ = new QRadioButton(u"综合报表"_s, this);
        asGeneral_->setObjectName(u"AsGeneral"_s);
        (general ? asGeneral_ : asModule_)->setChecked(true);
        auto* kinds = new QHBoxLayout;
        kinds->addWidget(asModule_);
        kinds->addWidget(asGeneral_);
        form->addRow(u"另存为："_s, kinds);
        module_ = new QComboBox(this);
        module_->setObjectName(u"ModCode"_s);
        // An empty first entry with data 0. findData returns -1 when modCode is not in the list,
        // and std::max turns that into this entry.
        module_->addItem(QString(), 0);
        // The same module filter the tree uses: the excluded modules plus the user's own module
        // filter, in group order.
        const Result mods = s.db.run(u"Select A.ModCode,A.CDesc from sys_Modlist A join sys_ModGroup B on A.GrpCode=B.GrpCode"_s + kNoReportModules
                                     + s.AuthModFilter + u" order by B.GrpSn,A.GrpCode,A.uModSn,A.ModCode"_s);
        for (int i = 0; i < mods.rows(); ++i)
            module_->addItem(mods.text(i, 0) + u"-"_s + mods.text(i, 1).trimmed(), mods.value(i, 0));
        module_->setCurrentIndex(std::max(0, module_->findData(modCode)));
        form->addRow(u"模块："_s, module_);
        // The module combo is enabled only for a module report. A general save still hands
        // module_'s current data to saveReportAs, whatever that value is.
        auto sync = [this] { module_->setEnabled(asModule_->isChecked()); };
        connect(asModule_, &QRadioButton::toggled, this, sync);
        sync();
        buttons(this, form, [this] { runCommand(s_, [&] { OkClick(); }); });
        resize(420, sizeHint().height());
    }

    void OkClick()
    {
        // The new report's key comes from saveReportAs. The name goes through untrimmed, and any
        // refusal leaves the dialog open.
        newSid = saveReportAs(s_, sid_, name_->text(), asGeneral_->isChecked(), module_->currentData().toInt());
        accept();
    }

    // Key of the copy, read by SaveAsClick after an accepted dialog. It stays 0 otherwise.
    int newSid = 0;

private:
    Session& s_;
    int sid_;
    QLineEdit* name_;
    QRadioButton *asModule_, *asGeneral_;
    QComboBox* module_;
};

// ---------------------------------------------------------------- the list

class TfrmXlsRpt : public TqryBaseForm {
public:
    TfrmXlsRpt(Session& s, int code) : TqryBaseForm(s, code)
    {
        // The empty row of the union keeps the general reports, which belong to no module;
        // reports of modules outside the user's module filter drop out.
        from(u"sys_xlsRepts A join (Select ModCode,GrpCode,CDesc from sys_Modlist A Where 1=1 "_s + s.AuthModFilter
             + u" Union Select 0 As ModCode,'' As GrpCode,'' As CDesc) B on coalesce(A.ModCode,0)=B.ModCode "
               "left join sys_Msg G on A.xlsRptListIn=G.Code and G.Class='BaseFormType'"_s);
        // RptType and GrpCode are hidden but still needed. SaveAsClick reads RptType, ModCode and
        // RptName from the current row, and the tree's group condition filters on B.GrpCode.
        columns()
            .column(u"A.RptName"_s, u"报表名称"_s, 160)
            .column(u"Case When A.RptType=0 then '模块报表' Else '综合报表' End As RptTypeName"_s, u"报表类型"_s, 70)
            .column(u"A.Sn"_s, u"打印次序"_s, 60)
            .column(u"G.msgText as xlsRptListInName"_s, u"使用范围"_s, 70)
            .column(u"A.RowPerPage"_s, u"每页行数"_s, 60)
            .column(u"A.FooterRow"_s, u"页脚行数"_s, 60)
            .column(u"A.ForcePageLine"_s, u"强制分页"_s, 60)
            .column(u"A.disable"_s, u"已停用"_s, 50)
            .column(u"A.ModCode"_s, u"模块代码"_s, 70)
            .column(u"B.CDesc"_s, u"模块名称"_s, 110)
            .hidden(u"A.RptType"_s)
            .hidden(u"B.GrpCode"_s);
        documentColumns();
        sortBy(u"RptName"_s);
        // The left tree is built by loadOwnTree, and each selected node narrows the list through
        // ownTreeCondition.
        useOwnTree(u"全部"_s);
        AllowCopyFile = false;
        // Template actions live in their own submenu. Edit, export and save-as are enabled only
        // while the list has rows (see BaseFormPopupMenuPopup).
        QMenu* tpl = BaseFormPopupMenu->addMenu(u"模板"_s);
        tpl->setObjectName(u"BaseFormPM_Template"_s);
        importAct = tpl->addAction(u"导入"_s, this, [this] { runCommand(session(), [&] { ImportClick(); }); });
        editAct = tpl->addAction(u"编辑"_s, this, [this] { runCommand(session(), [&] { EditTemplateClick(); }); });
        exportAct = tpl->addAction(u"导出"_s, this, [this] { runCommand(session(), [&] { ExportClick(); }); });
        saveAsAct = tpl->addAction(u"另存"_s, this, [this] { runCommand(session(), [&] { SaveAsClick(); }); });
    }

    QAction *importAct, *editAct, *exportAct, *saveAsAct;

    void FormShow() override
    {
        TqryBaseForm::FormShow();
        // The base menu's 新建 is hidden after the base handler runs, so this setting wins each time
        // the window shows. The tool bar's 新建 still reaches NewClick.
        BaseFormPM_New->setVisible(false);
    }

    void BaseFormPopupMenuPopup() override
    {
        TqryBaseForm::BaseFormPopupMenuPopup();
        BaseFormPM_New->setVisible(false);
        // Edit, export and save-as all act on the current row, so they follow whether the list is
        // empty. Import only needs a tree node, so it stays enabled.
        const bool rows = !BaseFormDataSet.isEmpty();
        for (QAction* a : {editAct, exportAct, saveAsAct})
            a->setEnabled(rows);
    }

    // A report begins as an imported template: the tool bar's "新建" imports one.
    void NewClick() override { ImportClick(); }

    // Imports need a leaf node with a level: either the 综合报表 branch (level 1, key 1) or a module
    // (level 3). For example, 模块报表 has children and is refused at the first check. A group with no
    // modules passes the first check as a leaf at level 2, but is refused at the second.
    void ImportClick()
    {
        Session& s = session();
        QTreeWidgetItem* node = BaseTreeView->currentItem();
        if (!node || node->childCount() > 0 || node->data(0, kLevelRole).toInt() == 0)
            refuse(u"请先选择模块"_s);
        const int level = node->data(0, kLevelRole).toInt();
        const bool general = level == 1 && node->data(0, Qt::UserRole).toInt() == 1;
        if (!general && level != 3)
            refuse(u"请先选择模块"_s);
        // The insert right is checked before the dialog opens, so a user without it never sees the
        // dialog.
        CheckAuthority(s, s.SysLogUserCode, u"Ins"_s, Tag(), windowAuthorityLevel(Tag()));
        // A general report is imported with module 0. A module report uses the module key held in
        // the node.
        TfrmXlsRptImport d(s, node->text(0), general ? 0 : node->data(0, Qt::UserRole).toInt(), general, this);
        if (s.prompter.execModal(&d) == QDialog::Accepted)
            refreshKeepPos(d.sid);
    }

    void EditTemplateClick()
    {
        Session& s = session();
        // 0 means there is no current row, and the method silently does nothing.
        const int sid = currentSid();
        if (sid == 0)
            return;
        // Editing the template counts as a change. It needs the change right and a change lock on
        // the document, checked against the row's creation date and status.
        CheckAuthority(s, s.SysLogUserCode, u"Chg"_s, Tag(), windowAuthorityLevel(Tag()));
        CheckDocLock(s, Tag(), sid, u"Chg"_s, true, false, false, BaseFormDataSet.value(u"CrDate"_s).toDateTime(),
                     BaseFormDataSet.value(u"BaseDocStatus"_s).toInt());
        const DocLocksRelease release{s};
        // The template is read again from the table rather than from the list, because the list
        // does not carry ExcelDoc. A report deleted in the meantime is refused here.
        const Result r = s.db.run(u"Select SID,RptName,ExcelDoc,CrBy,CrDate,docNum,docHis from sys_xlsRepts where sid=?"_s, {sid});
        if (r.rows() == 0)
            refuse(u"所选择的报表已经不存在.."_s);
        const QString name = r.text(0, 1);
        // The template is edited as a file of its own; nothing is stored until the user says so.
        QTemporaryDir dir;
        // The file is named by the report key and the .xlsx suffix, inside the private temporary
        // directory.
        const QString path = dir.filePath(QString::number(sid) + u".xlsx"_s);
        {
            // The inner block closes the file before the editor opens it, so every byte is on disk
            // first. A failed open or write is refused with the path.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(r.value(0, u"ExcelDoc"_s).toByteArray()) < 0)
                refuse(u"错误，未能创建报表临时文件:\r\n"_s + path);
        }
        if (!templateEditor()(path))
            refuse(u"未能启动电子表格程序编辑报表模板.."_s);
        if (s.prompter.question(u"保存报表模板 "_s + name + u" 的修改吗？"_s) == Answer::Yes) {
            // The edited file is read back and stored only after an explicit Yes. Any other answer
            // discards the edits.
            storeEditedTemplate(s, sid, readTemplateFile(s, path));
            refreshKeepPos(sid);
        }
    }

    // Export needs the "Other" right and only an access lock, because the report itself does not
    // change.
    void ExportClick()
    {
        Session& s = session();
        const int sid = currentSid();
        if (sid == 0)
            return;
        CheckAuthority(s, s.SysLogUserCode, u"Other"_s, Tag(), windowAuthorityLevel(Tag()));
        CheckDocLock(s, Tag(), sid, u"Acs"_s, true, false, false);
        const DocLocksRelease release{s};
        QString path = s.prompter.saveFileName(u"导出为"_s, BaseFormDataSet.value(u"RptName"_s).toString() + u".xlsx"_s,
                                               u"Excel file (*.xlsx)"_s);
        if (path.isEmpty())
            return;
        // A path without a suffix gets .xlsx. A path with any other suffix is kept as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += u".xlsx"_s;
        // Overwriting an existing file needs an explicit Yes; any other answer ends the export
        // without writing.
        if (QFileInfo::exists(path) && s.prompter.question(u"文件 "_s + path + u" 已经存在，要覆盖吗？"_s) != Answer::Yes)
            return;
        exportReport(s, sid, path);
    }

    // Save-as creates a report, so it checks the insert right. The source report is only read, so
    // it takes an access lock.
    void SaveAsClick()
    {
        Session& s = session();
        const int sid = currentSid();
        if (sid == 0)
            return;
        CheckAuthority(s, s.SysLogUserCode, u"Ins"_s, Tag(), windowAuthorityLevel(Tag()));
        CheckDocLock(s, Tag(), sid, u"Acs"_s, true, false, false);
        const DocLocksRelease release{s};
        // RptType 1 marks a general report, as in the list's 报表类型 column.
        TfrmXlsRptSaveAs d(s, sid, BaseFormDataSet.value(u"RptName"_s).toString(), BaseFormDataSet.value(u"RptType"_s).toInt() == 1,
                           BaseFormDataSet.value(u"ModCode"_s).toInt(), this);
        if (s.prompter.execModal(&d) == QDialog::Accepted)
            refreshKeepPos(d.newSid);
    }

protected:
    // 全部 → 模块报表 (its groups and their modules) and 综合报表.
    void loadOwnTree(QTreeWidgetItem* root) override
    {
        Session& s = session();
        // Each node stores its key under Qt::UserRole and its level under kLevelRole. ImportClick
        // and ownTreeCondition read both values.
        auto node = [](QTreeWidgetItem* parent, const QString& text, const QVariant& key, int level) {
            auto* n = new QTreeWidgetItem(parent, QStringList{text});
            n->setData(0, Qt::UserRole, key);
            n->setData(0, kLevelRole, level);
            return n;
        };
        // Key 0 for the module branch and key 1 for the general branch, which match RptType values
        // so that ownTreeCondition can filter on them directly.
        QTreeWidgetItem* modules = node(root, u"模块报表"_s, 0, 1);
        // Groups use the same module filter as the save-as combo, and each group's modules are
        // then fetched by their own query. A group with no reportable module does not appear.
        const Result groups = s.db.run(u"Select Distinct A.GrpCode,B.GrpDesc,B.GrpSn from sys_Modlist A join sys_ModGroup B on A.GrpCode=B.GrpCode"_s
                                       + kNoReportModules + s.AuthModFilter + u" order by B.GrpSn,A.GrpCode"_s);
        for (int g = 0; g < groups.rows(); ++g) {
            QTreeWidgetItem* group = node(modules, groups.text(g, 1).trimmed(), groups.value(g, 0), 2);
            const Result mods = s.db.run(u"Select CDesc as NodeStr,ModCode as StateIndex from Sys_Modlist A where GrpCode=?"_s + kNoReportModules
                                             + s.AuthModFilter + u" order by GrpCode,ModType,uModSn,ModCode"_s,
                                         {groups.value(g, 0)});
            for (int m = 0; m < mods.rows(); ++m)
                node(group, mods.text(m, 0).trimmed(), mods.value(m, 1), 3);
        }
        node(root, u"综合报表"_s, 1, 1);
        // Only the module branch starts expanded.
        modules->setExpanded(true);
    }

    // The level picks the filter. For example, a group node keyed X gives B.GrpCode='X', and
    // general reports, whose joined GrpCode is '', never match it. Level 0 gives no condition, so
    // every report is listed.
    QString ownTreeCondition(QTreeWidgetItem* n) const override
    {
        const QVariant key = n->data(0, Qt::UserRole);
        switch (n->data(0, kLevelRole).toInt()) {
        case 1: return u"A.RptType="_s + QString::number(key.toInt());
        case 2: return u"B.GrpCode="_s + sql::quoted(key.toString());
        case 3: return u"A.ModCode="_s + QString::number(key.toInt());
        default: return {};
        }
    }
};
// The list window is registered under code 100142, the same code the edit window uses below.
KV_MODULE(100142, TfrmXlsRpt);

// ---------------------------------------------------------------- the edit window

const QString kGrantsHelp = u"说明：\n       模块报表默认为所有用户可\n用，如果授权了用户则表示仅授\n权用户可用。 综合报表没有默认\n用户，即仅授权用户可用。\n\n"
                            "   报表模板必须有一个首行批注\nFirst Row，该行及下一行为数据\n填充区，再往下是页脚行。填充\n列使用字段名作为批注，模块报\n"
                            "表可使用主表字段作为表头，\n综合报表可以使用报表参数作为\n表头。下面系统变量也可作为表\n头使用在任意报表中：\nsysLogUserCode\n"
                            "sysLogUserName\nsysCoCode\nsysCoDesc\nsysCoPrintTitle1(公司报表抬头1)\nsysCoPrintTitle2(公司报表抬头2)\n"
                            "sysCoPrintTitle3(公司报表抬头3)\nxlsReportName(报表名称)"_s;

// A parameter's default or blank value must read as its type: "1" or "0" for a boolean.
bool convertsTo(const QString& text, int type)
{
    const QString t = text.trimmed();
    // A blank value always passes. Whether a blank is allowed is decided separately through
    // Required and ValIfBlank.
    if (t.isEmpty())
        return true;
    switch (type) {
    case 1: {
        bool ok = false;
        t.toDouble(&ok);
        return ok;
    }
    case 2:
        // A date passes if any one of these five formats parses it, with or without a time and
        // with either separator.
        for (const QString& f : {u"yyyy-MM-dd"_s, u"yyyy-MM-dd hh:mm"_s, u"yyyy-MM-dd hh:mm:ss"_s, u"yyyy/M/d"_s, u"yyyy/M/d h:mm"_s})
            if (QDateTime::fromString(t, f).isValid())
                return true;
        return false;
    case 3: return t == u"1"_s || t == u"0"_s;
    // Text and any unknown type accept every value.
    default: return true;
    }
}

// Type names for messages, using the same 0–3 codes as the DataType lookup, which lists only codes
// below 4.
QString typeName(int type)
{
    switch (type) {
    case 1: return u"数值"_s;
    case 2: return u"日期时间"_s;
    case 3: return u"1或0(布尔值)"_s;
    default: return u"文本"_s;
    }
}

class TfrmXlsRptE : public TEditBaseForm {
public:
    TfrmXlsRptE(Session& s, int code) : TEditBaseForm(s, code)
    {
        // The header fields sit on the first page. The SQL memo gets its own 'SQL查询式' page, and 授权
        // is a page this class fills itself in buildGrantsPage.
        header()
            .field(u"RptName"_s, u"报表名称:"_s).at(0, 0).span(2)
            .field(u"Sn"_s, u"打印次序:"_s).at(1, 0)
            .field(u"RptType"_s, u"报表类型:"_s, Ctl::Combo).items({u"模块报表"_s, u"综合报表"_s}).at(1, 1).readOnly()
            .field(u"xlsRptListIn"_s, u"使用范围:"_s, Ctl::Combo).items(kKinds).at(2, 0)
            .field(u"footerRow"_s, u"页脚行数:"_s).at(2, 1)
            .field(u"RowPerPage"_s, u"每页行数:"_s).at(3, 0)
            .field(u"ForcePageLine"_s, u"强制分页"_s, Ctl::Check).at(3, 1)
            .field(u"disable"_s, u"已停用"_s, Ctl::Check).at(4, 0)
            .field(u"SqlText"_s, QString(), Ctl::Memo).page(u"SQL查询式"_s).rect(10, 10, 560, 220)
            .ownPage(u"授权"_s);
        // The item grid holds the report's parameters on its own page. FormShow shows that page,
        // like the SQL page, only for general reports.
        itemsOnPage(u"报表参数"_s, QRect(10, 10, 560, 220));
        items()
            .column(u"Sn"_s, u"序号"_s, 40)
            .column(u"ParamName"_s, u"参数名称"_s, 100)
            .column(u"ParamLabel"_s, u"参数描述"_s, 120)
            .column(u"DataType"_s, u"参数类型"_s,
                    Lookup::query(u"Select Code,msgText as Name from sys_Msg where Class='DataType' and Code<4 order by Code"_s), 80)
            .column(u"ParamValue"_s, u"默认值"_s, 90)
            .column(u"Required"_s, u"必须输入"_s, 60)
            .column(u"ValIfBlank"_s, u"留空使用值"_s, 90);
    }

    // The same query serves the first, keyless open in buildGrantsPage and every reload in
    // loadGrants.
    static inline const QString kGrantsSql = u"select Sid,Sn,Rptid,UserCode from sys_xlsUser where Rptid=? order by Sn"_s;
    // The grant rows of the current report. They are saved together with the report in
    // EditSaveInTransaction.
    DataSet Grants;
    // The user list that feeds the UserName lookup. It is opened once, when the page is built.
    DataSet GrantUsers;
    // Stays null until buildGrantsPage runs on the first FormShow. loadGrants and EditModifyClick
    // dereference it, so FormShow must come first.
    DBGrid* GrantGrid = nullptr;

    void FormShow() override
    {
        // Setup and the grants page are built only once, on the first show.
        if (!isSetUp()) {
            setUp();
            buildGrantsPage();
        }
        TEditBaseForm::FormShow();
        // Only a general report has a query and parameters, so their two tabs are hidden for
        // module reports.
        const bool general = EditBaseDataSet[u"RptType"_s].asInt() == 1;
        if (auto* tabs = qobject_cast<QTabWidget*>(EditBaseDataPanel))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == u"SQL查询式"_s || tabs->tabText(i) == u"报表参数"_s)
                    tabs->setTabVisible(i, general);
        const QString hint = general ? u"注：综合报表不区分使用范围.."_s : QString();
        control(u"xlsRptListIn"_s)->setToolTip(hint);
        control(u"footerRow"_s)->setToolTip(u"会在指定行数后插入页脚行，如果每页行数为零，此选项无效(打印区域应该包括页脚行)"_s);
        control(u"RowPerPage"_s)->setToolTip(u"当数据行数不足时，自动补充空行。留空或零表示不处理"_s);
        control(u"ForcePageLine"_s)->setToolTip(u"会在指定行数后插入分页符(每页行数非零才会生效)"_s);
        control(u"SqlText"_s)->setToolTip(u"引用报表参数只要在参数名称前加字符\":\"(不包括双引号)即可，可引用系统变量:sysLogUserCode及:sysLogGrpCode"_s);
        // Grants are loaded after the base FormShow, so that BaseDocSid already names the shown
        // report.
        loadGrants();
    }

protected:
    void EditModifyClick() override
    {
        TEditBaseForm::EditModifyClick();
        // The grants grid becomes editable exactly when the form is editing.
        GrantGrid->setReadOnly(!IsEditing);
    }

    void EditCancelClick() override
    {
        TEditBaseForm::EditCancelClick();
        // Reloading throws away unsaved grant rows, but only when the cancel really ended editing.
        if (!IsEditing)
            loadGrants();
    }

    void EditSaveClick() override
    {
        // The checks run only while editing, and a failing check throws before the base save
        // starts.
        if (IsEditing)
            checkReport();
        TEditBaseForm::EditSaveClick();
        // After a successful save the grants are reread, which picks up the keys given to new
        // rows.
        if (!IsEditing)
            loadGrants();
    }

    // The grants stand or fall with the report; a report saved for the first time gives them
    // its new key here.
    void EditSaveInTransaction() override
    {
        // A row still being edited is posted first, so the loop below also sees it.
        if (Grants.editing())
            Grants.post();
        const int sid = EditBaseDataSet[u"Sid"_s].asInt();
        for (Grants.first(); !Grants.eof(); Grants.next())
            if (Grants[u"Rptid"_s].asInt() != sid)
                Grants[u"Rptid"_s] = sid;
        // The assignments in the loop can leave the last row in edit, so it is posted again before
        // the rows are written.
        if (Grants.editing())
            Grants.post();
        // Grant rows are written to sys_xlsUser, matched by their Sid key.
        Grants.applyUpdates(session().db, u"sys_xlsUser"_s, u"Sid"_s);
    }

    void BaseEditItemDataSetNewRecord() override
    {
        // A new parameter starts as required, with type 0 (text).
        BaseEditItemDataSet[u"Required"_s] = true;
        BaseEditItemDataSet[u"DataType"_s] = 0;
    }

    void BaseEditItemDataSetBeforePost() override
    {
        TEditBaseForm::BaseEditItemDataSetBeforePost();
        DataSet& p = BaseEditItemDataSet;
        const QString name = p[u"ParamName"_s].asString().trimmed(), label = p[u"ParamLabel"_s].asString().trimmed();
        // Sequence, name, label and type are all required. Name and label are judged after
        // trimming, so blanks alone fail.
        if (name.isEmpty() || label.isEmpty() || p[u"DataType"_s].isNull() || p[u"Sn"_s].isNull())
            refuse(u"序号、参数名称、参数描述、参数类型都不可为空.."_s);
        const int type = p[u"DataType"_s].asInt();
        if (!convertsTo(p[u"ParamValue"_s].asString(), type))
            refuse(u"报表参数中"_s + sql::quoted(label) + u"的默认值必需为"_s + typeName(type));
        // Both the default and the blank value must convert to the parameter's type. For example,
        // type 3 with a default of "yes" is refused with the message "1或0(布尔值)".
        if (!convertsTo(p[u"ValIfBlank"_s].asString(), type))
            refuse(u"报表参数中"_s + sql::quoted(label) + u"的留空值必需为"_s + typeName(type));
        // A parameter that may be left blank needs a value to use instead. For example, Required
        // off with an empty ValIfBlank is refused.
        if (!p[u"Required"_s].asBool() && p[u"ValIfBlank"_s].asString().trimmed().isEmpty())
            refuse(u"必须输入栏不被选中时要填写留空使用值栏位.."_s);
        // The name must be a valid identifier, because the query refers to it as ":name".
        CheckIdentifier(session(), name, u"参数名称"_s, false);
    }

private:
    void buildGrantsPage()
    {
        QWidget* page = headerPage(u"授权"_s);
        // The users are opened before Grants, because the UserName lookup field below reads from
        // them.
        GrantUsers.open(session().db, u"Select UserCode,RTrim(CDesc) as CDesc from Sys_User order by Cdesc"_s);
        Grants.setName(u"Grants"_s);
        // First opened with key 0. loadGrants reopens it with the real report key on every show.
        Grants.open(session().db, kGrantsSql, {0});
        // UserName shows the user's description from GrantUsers, matched by UserCode. The grid
        // shows and edits UserName rather than the code.
        Grants.addLookupField(u"UserName"_s, GrantUsers, {u"UserCode"_s}, {u"UserCode"_s}, u"CDesc"_s);
        // New rows take the current report key and a provisional sequence number. renumberGrants
        // then sets the final 1..n order.
        Grants.onNewRecord = [this](DataSet& d) {
            d[u"Rptid"_s] = BaseDocSid;
            d[u"Sn"_s] = d.recordCount();
        };
        GrantGrid = new DBGrid(page);
        GrantGrid->setObjectName(u"GrantGrid"_s);
        GrantGrid->setGeometry(10, 10, 260, 220);
        GrantGrid->setDataSet(&Grants);
        GridColumn sn, user;
        sn.field = u"Sn"_s;
        sn.title = u"序号"_s;
        sn.width = 40;
        sn.readOnly = true;
        user.field = u"UserName"_s;
        user.title = u"授权用户"_s;
        user.width = 150;
        GrantGrid->setColumns({sn, user});
        GrantGrid->setTitleSort(false);
        // Read-only until editing starts. EditModifyClick and loadGrants switch it afterwards.
        GrantGrid->setReadOnly(true);
        auto* help = new QLabel(kGrantsHelp, page);
        help->setObjectName(u"GrantHelp"_s);
        help->setGeometry(280, 10, 290, 400);
        help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        page->setMinimumSize(580, 420);
        GrantGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* menu = new QMenu(GrantGrid);
        GrantDelete = menu->addAction(u"删除"_s, this, [this] { runCommand(session(), [&] { deleteGrant(); }); });
        GrantInsert = menu->addAction(u"插入"_s, this, [this] { runCommand(session(), [&] { addGrant(true); }); });
        GrantNew = menu->addAction(u"新建"_s, this, [this] { runCommand(session(), [&] { addGrant(false); }); });
        // Menu items are enabled again at each popup. A read-only grid disables all of them, and
        // 删除 also needs at least one row.
        connect(GrantGrid->view(), &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& p) {
            const bool ro = GrantGrid->isReadOnly();
            GrantInsert->setEnabled(!ro);
            GrantNew->setEnabled(!ro);
            GrantDelete->setEnabled(!ro && !Grants.isEmpty());
            menu->popup(GrantGrid->view()->viewport()->mapToGlobal(p));
        });
    }

public:
    QAction *GrantDelete = nullptr, *GrantInsert = nullptr, *GrantNew = nullptr;

    // A new grant row at the end or, inserted, before the current one; the rows keep 1..n.
    void addGrant(bool before)
    {
        // A pending edit is posted first, so the new row does not take over an unposted one.
        if (Grants.editing())
            Grants.post();
        // On an empty list, inserting and appending are the same, so append is used.
        if (before && !Grants.isEmpty())
            Grants.insert();
        else
            Grants.append();
        renumberGrants();
    }

    void deleteGrant()
    {
        if (Grants.isEmpty())
            return;
        // The current row is removed and the remaining rows are renumbered to close the gap.
        Grants.remove();
        renumberGrants();
    }

private:
    // Posts any pending edit, then walks every row and writes i+1 only where Sn differs, before
    // returning to the remembered row. Controls are disabled during the walk so the grid does not
    // follow each move. For example, inserting before the second of rows 1,2,3 leaves sequences
    // 1,2,3,4, whatever Sn the new row first got.
    void renumberGrants()
    {
        const int at = Grants.row();
        if (Grants.editing())
            Grants.post();
        Grants.disableControls();
        for (int i = 0; i < Grants.recordCount(); ++i) {
            Grants.moveTo(i);
            if (Grants[u"Sn"_s].asInt() != i + 1)
                Grants[u"Sn"_s] = i + 1;
        }
        Grants.moveTo(at);
        Grants.enableControls();
    }

    void loadGrants()
    {
        // The report's grants are reread, and the grid's read-only state again follows IsEditing.
        Grants.open(session().db, kGrantsSql, {BaseDocSid});
        GrantGrid->setReadOnly(!IsEditing);
    }

    void checkReport()
    {
        Session& s = session();
        DataSet& d = EditBaseDataSet;
        const QString name = d[u"RptName"_s].asString().trimmed();
        // The name is checked first, then the number ranges: 打印次序 1–3000, 每页行数 0–1000, 页脚行数 0–30.
        // page switches to the header page when a range check fails.
        checkReportName(s, name);
        auto page = [this] { selectHeaderPage(QString()); };
        CheckIntRange(s, 1, 3000, u"打印次序"_s, true, page, true, d[u"Sn"_s].asString());
        CheckIntRange(s, 0, 1000, u"每页行数"_s, false, page, true, d[u"RowPerPage"_s].asString());
        CheckIntRange(s, 0, 30, u"页脚行数"_s, false, page, true, d[u"footerRow"_s].asString());
        // A scope is required even for general reports, which ignore it.
        if (d[u"xlsRptListIn"_s].isNull())
            refuse(u"错误，选择报表使用范围.."_s);
        const bool general = d[u"RptType"_s].asInt() == 1;
        if (general && d[u"SqlText"_s].asString().trimmed().isEmpty()) {
            selectHeaderPage(u"SQL查询式"_s);
            refuse(u"错误，综合报表必需输入SQL查询式.."_s);
        }
        // Names are unique per module, excluding this report itself. "is not distinct from" makes
        // two null ModCodes count as equal, so general reports without a module are compared among
        // themselves.
        if (s.db.run(u"select sid from sys_xlsRepts where (sid<>?) and rptName=? and ModCode is not distinct from ?"_s,
                     {BaseDocSid, name, d[u"ModCode"_s].value()})
                .rows()
            > 0)
            refuse((general ? u"综合报表内已经有一个名为"_s : u"该模块内已经有一个名为"_s) + name + u"的报表.."_s);
        if (general)
            CheckSQLText(s, d[u"SqlText"_s].asString(), u"SQL查询式"_s);
        // Grants: each row names a user, each user once.
        if (Grants.editing())
            Grants.post();
        // Each grant row must name a user, and users are compared without regard to case. For
        // example, "ab" on row 1 and "AB" on row 3 refuse row 3 with the message naming row 1.
        QStringList users;
        for (int i = 0; i < Grants.recordCount(); ++i) {
            // The raw UserCode is read rather than the UserName shown in the grid.
            const QString user = Grants.rowValue(i, Grants.findField(u"UserCode"_s)).toString().trimmed();
            if (user.isEmpty()) {
                selectHeaderPage(u"授权"_s);
                Grants.moveTo(i);
                refuse(u"请选择用户.."_s);
            }
            for (int j = 0; j < users.size(); ++j)
                if (users[j].compare(user, Qt::CaseInsensitive) == 0) {
                    selectHeaderPage(u"授权"_s);
                    Grants.moveTo(i);
                    refuse(u"该用户已经授权于第"_s + QString::number(j + 1) + u"行，不可以重复.."_s);
                }
            users << user;
        }
    }
};
KV_MODULE(100142, TfrmXlsRptE);

} // namespace
} // namespace kv
