// System initialisation (module 100150, for the built-in sys only): deletes every document,
// with or without the master data, before a database goes into use.  A backup of the whole
// database is written first and named in the confirmation, so a purge is never the last copy
// of a company's data; the purge runs in one transaction while no other client is logged on.
#include "core/Backup.h"
#include "core/Db.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/Locks.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {
namespace {

// Dialog for the purge. Choosing a level loads the tables to empty, the checkbox narrows them, and
// OkClick checks, backs up, confirms and deletes.
class TfrmSys_INI : public QDialog {
public:
    TfrmSys_INI(Session& s, int code) : s_(s)
    {
        setObjectName(u"TfrmSys_INI"_s);
        setWindowTitle(u"系统初始化"_s);
        auto* levels = new QGroupBox(u"初始化级别"_s, this);
        auto* ll = new QVBoxLayout(levels);
        for (const QString& t : {u"0级---删除包含基本资料及所有文件"_s, u"1级---除基本资料外,删除所有文件"_s}) {
            auto* r = new QRadioButton(t, levels);
            // Names come from the list size before each append, giving Level0 and Level1 in the
            // order of the texts.
            r->setObjectName(u"Level%1"_s.arg(level_.size()));
            ll->addWidget(r);
            level_ << r;
            // Checking a level reloads the module list through openList inside runCommand.
            // Unchecking does nothing.
            connect(r, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    runCommand(s_, [&] { openList(); });
            });
        }
        auto* listBox = new QGroupBox(u"待删除的文件列表"_s, this);
        // The grid shows six columns of list_. ItemTblName and DocTypeSid are loaded too but not
        // shown.
        grid_ = new DBGrid(listBox);
        grid_->setObjectName(u"FileList"_s);
        std::vector<GridColumn> cols;
        for (const auto& [f, t, w] : std::vector<std::tuple<QString, QString, int>>{{u"BaseSn"_s, u"序"_s, 30},
                                                                                  {u"GrpDesc"_s, u"模块组别"_s, 80},
                                                                                  {u"ModCode"_s, u"模块代码"_s, 70},
                                                                                  {u"CDesc"_s, u"模块名称"_s, 110},
                                                                                  {u"DocType"_s, u"文件类型"_s, 90},
                                                                                  {u"TblName"_s, u"数据表"_s, 110}}) {
            GridColumn c;
            c.field = f;
            c.title = t;
            c.width = w;
            cols.push_back(c);
        }
        grid_->setColumns(cols);
        grid_->setDataSet(&list_);
        (new QVBoxLayout(listBox))->addWidget(grid_);
        onlyInvalid_ = new QCheckBox(u"仅删除已经失效的文件"_s, this);
        onlyInvalid_->setObjectName(u"OnlyInvalid"_s);
        connect(onlyInvalid_, &QCheckBox::toggled, this, [this] { filterList(); });
        password_ = new QLineEdit(this);
        password_->setObjectName(u"PasswordEdit"_s);
        password_->setEchoMode(QLineEdit::Password);
        auto* warning = new QPlainTextEdit(u"警告：\n    初始化删除操\n作无法恢复，操\n作前请先备份！\n！"_s, this);
        warning->setReadOnly(true);
        warning->setMaximumWidth(130);
        ok_ = new QPushButton(u"确定"_s, this);
        ok_->setObjectName(u"OkButton"_s);
        ok_->setDefault(true);
        // OK stays disabled until filterList finds at least one row.
        ok_->setEnabled(false);
        auto* cancel = new QPushButton(u"取消"_s, this);
        connect(ok_, &QPushButton::clicked, this, [this] { runCommand(s_, [&] { OkClick(); }); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

        auto* side = new QVBoxLayout;
        side->addWidget(levels);
        side->addWidget(warning, 1);
        auto* top = new QHBoxLayout;
        top->addLayout(side);
        top->addWidget(listBox, 1);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(onlyInvalid_);
        bottom->addStretch();
        bottom->addWidget(new QLabel(u"安全密码："_s, this));
        bottom->addWidget(password_);
        bottom->addWidget(ok_);
        bottom->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top, 1);
        layout->addLayout(bottom);
        resize(720, 420);
        Q_UNUSED(code);
    }

    QList<QRadioButton*> level_;
    DataSet list_;
    DBGrid* grid_;
    QCheckBox* onlyInvalid_;
    QLineEdit* password_;
    QPushButton* ok_;
    // Where the backups before a purge go.
    static QString backupFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/backup"_s;
    }

    void OkClick()
    {
        // indexOf a null pointer gives -1 when no level is checked, which is refused. Otherwise,
        // the position in level_ is the level number, 0 or 1.
        const int level = int(level_.indexOf(chosenLevel()));
        if (level < 0)
            refuse(s_, u"请先选择初始化级别.."_s);
        IsSysUser(s_, s_.SysLogUserCode, false, true);
        if (password_->text().trimmed().isEmpty())
            refuse(s_, u"请输入系统管理员密码.."_s);
        // The check fails only on empty text once trimmed. The comparison uses the untrimmed text,
        // so " abc" does not match "abc".
        if (password_->text() != s_.SysLogPassword)
            refuse(s_, u"密码无效.."_s);
        // The copy comes first: whatever follows, the data is not lost.
        const QString file = backupFileName(backupFolder(), s_.db.params().dbname, GetServerTime(s_));
        try {
            // A backup error becomes a refusal before the question is asked, so nothing is deleted
            // without a copy.
            backupDatabase(s_.db.params(), file, [this] { ProcessPendingInput(s_); });
        } catch (const Error& e) {
            refuse(s_, u"初始化前未能备份数据库，操作被终止..\r\n"_s + e.message());
        }
        // Answering no returns with the backup written and no row deleted.
        if (s_.prompter.question(u"确实要进行"_s + QString::number(level) + u"级初始化吗？"_s + u"\r\n"_s + u"初始化前的数据已备份到："_s + file)
            != Answer::Yes)
            return;
        Transaction tx(s_.db);
        // No client logs on until the purge is done: its registration waits for this lock.
        s_.db.exec(u"lock table sys_onlineuser in share mode"_s);
        // The exclusive-use check runs inside the transaction, after the lock is taken.
        CheckExclusiveUse(s_, 0, false, 0, false);
        // Checked, only rows with docStatus 9 are deleted; unchecked, the condition "true" deletes
        // every row.
        const QString condition = onlyInvalid_->isChecked() ? u"docStatus=9"_s : u"true"_s;
        for (int i = 0; i < list_.recordCount(); ++i) {
            // Table names from sys_Modlist pass through sql::identifier before being put into the
            // statements.
            const QString table = sql::identifier(list_.rowValue(i, list_.findField(u"TblName"_s)).toString().trimmed());
            // The item table is looked up with to_regclass on its lower-cased name. A listed item
            // table that does not exist is skipped instead of failing the transaction.
            const QString items = list_.rowValue(i, list_.findField(u"ItemTblName"_s)).toString().trimmed();
            // Item rows go with their documents.
            if (!items.isEmpty() && s_.db.scalar(u"select to_regclass(?) is not null"_s, {items.toLower()}).toBool())
                s_.db.exec(u"delete from "_s + sql::identifier(items) + u" where Mid in (select Sid from "_s + table + u" where "_s
                           + condition + u")"_s);
            // The header rows go after their items, because the item delete selects Mid from the
            // header rows that match the same condition.
            s_.db.exec(u"delete from "_s + table + u" where "_s + condition);
        }
        // The event is written inside the same transaction, with the chosen level's text as the
        // note.
        WriteEventLog(s_, 0, u"ini"_s, 0, chosenLevel()->text());
        tx.commit();
        s_.prompter.message(u"初始化成功，系统需要重新启动.."_s);
        accept();
        // After a successful purge, the dialog is accepted and the main window is closed.
        s_.ui->closeMainWindow();
    }

private:
    // Returns the first checked level, or nullptr before any choice.
    QRadioButton* chosenLevel() const
    {
        for (QRadioButton* r : level_)
            if (r->isChecked())
                return r;
        return nullptr;
    }

    // Every document module with a header table outside the system's group (level 0), or
    // outside the system's and the master data's groups (level 1).
    void openList()
    {
        // Level 0 keeps groups whose numeric GrpCode is above 1, and level 1 keeps those above 2.
        // A non-numeric GrpCode gives null and is never listed. Only modules with ModType 0 and a
        // non-blank TblName count. The left join gives DocTypeSid null for a module without a
        // numbering record.
        const int from = level_.indexOf(chosenLevel()) == 0 ? 1 : 2;
        list_.open(s_.db,
                   u"select M.GrpDesc,A.ModCode,A.CDesc,B.Sid as DocTypeSid,B.CDesc as DocType,A.TblName,A.ItemTblName,A.DateFldName "
                   "from sys_Modlist A join sys_ModGroup M on A.GrpCode=M.GrpCode"_s
                       + s_.AuthModFilter
                       + u" left join sys_docNum B on A.ModCode=B.ModCode where A.ModType=0 "
                         "and (case when A.GrpCode ~ '^[0-9]+$' then A.GrpCode::int end) > ? "
                         "and rtrim(coalesce(A.TblName,''))<>'' order by A.GrpCode,A.ModCode"_s,
                   {from});
        // The filter is reapplied after each reload, so the checkbox keeps its effect when the
        // level changes.
        filterList();
    }

    // Checked: only modules with a numbering record.
    void filterList()
    {
        // Before a level is chosen, list_ is not open and the checkbox has nothing to filter.
        if (!list_.active())
            return;
        if (onlyInvalid_->isChecked()) {
            const int f = list_.findField(u"DocTypeSid"_s);
            list_.setFilter([f](const DataSet& d, int phys) { return !d.physValue(phys, f).isNull(); });
        } else {
            list_.clearFilter();
        }
        // OK follows the filtered list. For example, checking the box when no listed module has a
        // numbering record disables it.
        ok_->setEnabled(list_.recordCount() > 0);
    }

    // The dialog keeps a reference to the session and must not outlive it.
    Session& s_;
};
KV_MODULE(100150, TfrmSys_INI);

} // namespace
} // namespace kv
