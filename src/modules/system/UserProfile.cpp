// The user's preferences ("喜好设定"): how often the workbench and the notice board refresh
// themselves, and which document statuses and modules the workbench leaves out.  One row of
// sys_UserProfile per user, made by the first save; one client at a time edits it (module
// lock type 5 on the user).
#include "core/Db.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/Locks.h"
#include "forms/ModuleKit.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {
namespace {

class TfrmUserProfile : public QDialog {
public:
    // The dialog opens read-only. load fills the boxes and both grids, and only ModifyClick makes
    // them editable.
    TfrmUserProfile(Session& s, int) : s_(s)
    {
        setObjectName(u"TfrmUserProfile"_s);
        setWindowTitle(u"用户喜好设定"_s);
        auto* intervals = new QGridLayout;
        // The validators accept an optional minus sign and up to five digits. The 60-minute and
        // 600-second limits are checked in SaveClick.
        minutes_ = numberBox(u"RefreshMinutes"_s, u"零和空置代表不自动刷新，最多60分钟(工作台不在显示页面时,不会自动刷新)"_s);
        seconds_ = numberBox(u"RefreshNoticeSeconds"_s, u"零和空置代表不自动读取，最多600秒钟(公告栏不在显示页面时,不会自动读取)"_s);
        intervals->addWidget(new QLabel(u"用户没有操作时,每"_s, this), 0, 0);
        intervals->addWidget(minutes_, 0, 1);
        intervals->addWidget(new QLabel(u"分钟自动刷新工作台"_s, this), 0, 2);
        intervals->addWidget(new QLabel(u"用户没有操作时,每"_s, this), 1, 0);
        intervals->addWidget(seconds_, 1, 1);
        intervals->addWidget(new QLabel(u"秒钟自动读取公告信息"_s, this), 1, 2);
        intervals->setColumnStretch(3, 1);

        auto* byModule = new QGroupBox(u"按所在模块过滤"_s, this);
        auto* radios = new QHBoxLayout;
        for (const QString& t : {u"全部"_s, u"未选"_s, u"已选"_s}) {
            auto* r = new QRadioButton(t, byModule);
            r->setObjectName(u"Show%1"_s.arg(show_.size()));
            radios->addWidget(r);
            // Each radio captures its own index: 0 shows all modules, 1 the unchecked ones, 2 the
            // checked ones.
            connect(r, &QRadioButton::toggled, this, [this, i = int(show_.size())](bool on) {
                if (on)
                    filterModules(i);
            });
            show_ << r;
        }
        show_[0]->setChecked(true);
        // Only the IsSelected column is editable in either grid, since grid marks every other
        // column read-only.
        modGrid_ = grid(byModule, u"ModuleGrid"_s, mods_, {{u"IsSelected"_s, u" "_s, 30}, {u"ModName"_s, u"模块名称"_s, 150}, {u"GrpName"_s, u"所属模组"_s, 100}});
        auto* ml = new QVBoxLayout(byModule);
        ml->addLayout(radios);
        ml->addWidget(modGrid_);
        auto* byStatus = new QGroupBox(u"按文件状态过滤"_s, this);
        statusGrid_ = grid(byStatus, u"StatusGrid"_s, statuses_, {{u"IsSelected"_s, u" "_s, 30}, {u"msgText"_s, u"文件状态"_s, 110}});
        (new QVBoxLayout(byStatus))->addWidget(statusGrid_);
        auto* filters = new QGroupBox(u"工 作 台 文 件 过 滤 索 引"_s, this);
        auto* fl = new QHBoxLayout(filters);
        fl->addWidget(byModule, 2);
        fl->addWidget(byStatus, 1);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        const QStringList names = {u"SelectAll"_s, u"Invert"_s, u"ClearAll"_s, u"Modify"_s, u"Save"_s, u"Cancel"_s};
        for (const QString& t : {u"全部选中"_s, u"反向选择"_s, u"全部清除"_s, u"修改"_s, u"保存"_s, u"取消"_s}) {
            auto* b = new QPushButton(t, this);
            // The name is taken at the button's index before it is appended, so button_[k] is
            // named names[k].
            b->setObjectName(names[button_.size()]);
            b->setAutoDefault(false);
            buttons->addWidget(b);
            button_ << b;
        }
        // setAll is called with 1 to check every module, -1 to invert, and 0 to clear.
        connect(button_[0], &QPushButton::clicked, this, [this] { runCommand(s_, [&] { setAll(1); }); });
        connect(button_[1], &QPushButton::clicked, this, [this] { runCommand(s_, [&] { setAll(-1); }); });
        connect(button_[2], &QPushButton::clicked, this, [this] { runCommand(s_, [&] { setAll(0); }); });
        connect(button_[3], &QPushButton::clicked, this, [this] { runCommand(s_, [&] { ModifyClick(); }); });
        connect(button_[4], &QPushButton::clicked, this, [this] { runCommand(s_, [&] { SaveClick(); }); });
        connect(button_[5], &QPushButton::clicked, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(intervals);
        layout->addWidget(filters, 1);
        layout->addLayout(buttons);
        resize(640, 520);
        runCommand(s_, [&] { load(); });
        setEditing(false);
    }

    QLineEdit *minutes_, *seconds_;
    QList<QRadioButton*> show_;       // 全部, 未选, 已选
    QList<QPushButton*> button_;      // 全部选中, 反向选择, 全部清除, 修改, 保存, 取消
    // A checked row means the status or module is shown on the workbench. Unchecked rows are saved
    // as exclusions.
    DataSet mods_, statuses_;
    DBGrid *modGrid_, *statusGrid_;

    // "修改": the row is this client's until the dialog closes.
    void ModifyClick()
    {
        // Lock type 5 is taken on the user's code. locked_ then tells done to release it whatever
        // way the dialog closes.
        CheckModLock(s_, 0, s_.SysLogUserCode, 5, true, false, false);
        locked_ = true;
        setEditing(true);
        // The boxes and exclusion lists are re-read after the lock is taken. The grids keep what
        // load put in them.
        readProfile();
    }

    void SaveClick()
    {
        // Empty or unparsable text gives 0, meaning no automatic refresh. For example, "75"
        // minutes is refused, while "" is stored as 0.
        const int minutes = minutes_->text().trimmed().toInt(), seconds = seconds_->text().trimmed().toInt();
        if (minutes > 60)
            refuse(s_, u"自动刷新工作台的时间间隔最大60分钟，请修正.."_s);
        if (minutes < 0)
            refuse(s_, u"自动刷新工作台的时间间隔不可以小于零，请修正.."_s);
        if (seconds > 600)
            refuse(s_, u"自动读取公告信息的时间间隔最大600秒钟，请修正.."_s);
        if (seconds < 0)
            refuse(s_, u"自动读取公告信息的时间间隔不可以小于零，请修正.."_s);
        // Choosing "全部" clears the module filter, so unchecked sees every module row, not only the
        // visible ones.
        show_[0]->setChecked(true);
        // Status codes are joined bare, while module codes go through sql::quoted; codes reads
        // either form back.
        const QString statusList = unchecked(statuses_, u"Code"_s, false), moduleList = unchecked(mods_, u"ModCode"_s, true);
        Transaction tx(s_.db);
        // The first save inserts the user's row, and later saves update it through the conflict on
        // UserCode.
        s_.db.exec(u"insert into sys_UserProfile(UserCode,RefreshMinutes,RefreshNoticeSeconds,docStatusExcludeStr,ModCodeExcludeStr) "
                   "values (?,?,?,?,?) on conflict (UserCode) do update set RefreshMinutes=excluded.RefreshMinutes,"
                   "RefreshNoticeSeconds=excluded.RefreshNoticeSeconds,docStatusExcludeStr=excluded.docStatusExcludeStr,"
                   "ModCodeExcludeStr=excluded.ModCodeExcludeStr"_s,
                   {s_.SysLogUserCode, minutes, seconds, statusList, moduleList});
        WriteEventLog(s_, 0, u"Chg"_s, 0, s_.SysLogUserCode + u"变更喜好设定"_s);
        tx.commit();
        // The session takes the new intervals at once, in seconds. For example, 5 minutes becomes
        // 300, and 0 stays 0.
        s_.WorkbenchRefreshSeconds = minutes * 60;
        s_.NoticeRefreshSeconds = seconds;
        accept();
    }

    // Accept and reject both end here. The lock is released only when ModifyClick took it, and
    // locked_ is cleared so it is not released twice.
    void done(int r) override
    {
        if (locked_)
            runCommand(s_, [&] { ReleaseModLock(s_, 0, s_.SysLogUserCode, 5, false, false); });
        locked_ = false;
        QDialog::done(r);
    }

private:
    QLineEdit* numberBox(const QString& name, const QString& hint)
    {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setToolTip(hint);
        e->setMaximumWidth(60);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"-?\\d{0,5}"_s), e));
        return e;
    }
    DBGrid* grid(QWidget* parent, const QString& name, DataSet& ds, const std::vector<std::tuple<QString, QString, int>>& columns)
    {
        auto* g = new DBGrid(parent);
        g->setObjectName(name);
        std::vector<GridColumn> cols;
        for (const auto& [field, title, width] : columns) {
            GridColumn c;
            c.field = field;
            c.title = title;
            c.width = width;
            c.readOnly = field != u"IsSelected"_s;
            cols.push_back(c);
        }
        g->setColumns(cols);
        g->setDataSet(&ds);
        return g;
    }

    // Boxes and grids are editable only after "修改".
    void setEditing(bool on)
    {
        // A read-only box gets the window background. Cancel (button 5) is never switched off, and
        // "修改" is enabled only while the others are not.
        for (QLineEdit* e : {minutes_, seconds_}) {
            e->setReadOnly(!on);
            e->setStyleSheet(on ? QString() : u"background: palette(window)"_s);
        }
        for (DBGrid* g : {modGrid_, statusGrid_})
            g->setReadOnly(!on);
        for (int i : {0, 1, 2, 4})
            button_[i]->setEnabled(on);
        button_[3]->setEnabled(!on);
    }

    // The two exclusion lists as stored: only the codes in them count.
    static QStringList codes(const QString& stored)
    {
        // Every optionally signed integer in the text is extracted, whatever separates them. For
        // example, "'101','205'" gives 101 and 205.
        QStringList out;
        static const QRegularExpression number(u"-?\\d+"_s);
        for (auto it = number.globalMatch(stored); it.hasNext();)
            out << it.next().captured();
        return out;
    }

    void readProfile()
    {
        Result p = s_.db.run(u"Select RefreshMinutes,RefreshNoticeSeconds,docStatusExcludeStr,ModCodeExcludeStr from sys_UserProfile "
                             "where UserCode=?"_s,
                             {s_.SysLogUserCode});
        // Without a stored row, both boxes are empty and both exclusion lists are empty.
        minutes_->setText(p.rows() ? p.text(0, 0) : QString());
        seconds_->setText(p.rows() ? p.text(0, 1) : QString());
        statusEx_ = p.rows() ? codes(p.text(0, 2)) : QStringList();
        moduleEx_ = p.rows() ? codes(p.text(0, 3)) : QStringList();
    }

    // The statuses, and the modules whose documents the workbench can show: document modules
    // in use that the user's group may open and whose documents need approval.
    void load()
    {
        readProfile();
        // The codes are joined into an array literal, for example {101,205}. An empty list gives
        // {}, and a value <> all of an empty array is true, so with no profile every row starts
        // checked.
        const QString statusArray = u"{"_s + statusEx_.join(u',') + u"}"_s, moduleArray = u"{"_s + moduleEx_.join(u',') + u"}"_s;
        statuses_.open(s_.db, u"select Code <> all(?::int[]) as IsSelected,Code,msgText from sys_Msg where Class='docStatus' Order by Code"_s,
                       {statusArray});
        // A module is listed only if it is in use, passes AuthModFilter, is authorised with Acs=1
        // for the user's group, and has a numbering record with needApp set.
        mods_.open(s_.db,
                   u"select A.ModCode <> all(?::int[]) as IsSelected,A.ModCode,A.CDesc as ModName,B.GrpDesc as GrpName "
                   "from sys_Modlist A join sys_ModGroup B on A.GrpCode=B.GrpCode And A.ModType=0 And A.IsSet=1"_s
                       + s_.AuthModFilter
                       + u" join sys_Authorize C on A.ModCode=C.ModCode And C.Acs=1 And C.UserGrp=? "
                         "join sys_docNum D on A.ModCode=D.ModCode And D.needApp=1 Order By B.GrpSn,A.IsUserMod,A.uModSn"_s,
                   {moduleArray, s_.SysLogGrpCode});
    }

    void filterModules(int chosen)
    {
        // Choice 0 removes the filter. Choice 1 keeps rows whose IsSelected is false, and choice 2
        // keeps those where it is true.
        if (chosen == 0) {
            mods_.clearFilter();
            return;
        }
        const int f = mods_.findField(u"IsSelected"_s);
        mods_.setFilter([f, chosen](const DataSet& d, int phys) { return d.physValue(phys, f).toBool() == (chosen == 2); });
    }

    // Checks (1), unchecks (0) or inverts (-1) every module row, keeping the position; only
    // while every row is shown.
    void setAll(int how)
    {
        // A refusal is raised while "未选" or "已选" is chosen, so only the full module list is ever
        // changed in bulk.
        for (int i = 1; i < 3; ++i)
            if (show_[i]->isChecked())
                refuse(s_, u"当前只显示'"_s + show_[i]->text() + u"'的模块，不能使用此功能.."_s);
        // The bookmark brings the grid back to the row it was on before the loop walked every
        // record.
        const int bm = mods_.bookmark();
        for (mods_.first(); !mods_.eof(); mods_.next()) {
            // A negative how inverts each row. Otherwise, the row is set to true for 1 and false
            // for 0.
            mods_[u"IsSelected"_s] = how < 0 ? !mods_[u"IsSelected"_s].asBool() : how == 1;
            mods_.post();
        }
        mods_.gotoBookmark(bm);
    }

    // The codes of the unchecked rows in grid order, separated by ","; none when every row is
    // unchecked (nothing is hidden then).
    static QString unchecked(DataSet& ds, const QString& field, bool quoted)
    {
        // A pending grid edit is posted first, so the last click is counted.
        if (ds.editing())
            ds.post();
        QStringList out;
        for (int i = 0; i < ds.recordCount(); ++i)
            if (!ds.rowValue(i, ds.findField(u"IsSelected"_s)).toBool()) {
                const QString code = ds.rowValue(i, ds.findField(field)).toString();
                out << (quoted ? sql::quoted(code) : code);
            }
        // For example, three rows with none checked give "", not "1,2,3". An empty dataset also
        // gives "".
        return out.size() == ds.recordCount() ? QString() : out.join(u',');
    }

    Session& s_;
    bool locked_ = false;
    // The exclusion codes read by readProfile, which load turns into the grids' initial checks.
    QStringList statusEx_, moduleEx_;
};
KV_WINDOW(TfrmUserProfile);

} // namespace
} // namespace kv
