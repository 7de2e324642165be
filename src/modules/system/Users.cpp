// Users, groups and their rights (module 100120): the users of a group, their location and
// department rights, and the module rights of a group, with the dialogs for a user, a group,
// a password reset and a copy of a group's rights.  The group Admins and the user sys are
// protected; one administrator at a time edits a group's module rights (module lock type 4 on
// the group), a user's location and department rights (type 6) or a user's record (type 7).
// Every command that writes several statements writes them in one transaction.
#include "core/Db.h"
#include "core/Password.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "forms/Helpers.h"
#include "engine/Locks.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {
namespace {

// Builds the user administration window: a tree of groups beside two tabs, one with the users grid
// above that user's location and department rights, one with the chosen group's module rights.
// Choosing a group filters the users already loaded in memory. Choosing a user or group restarts a
// single-shot timer, which then reloads the rights grids, and the chosen row of each rights grid
// reloads a side list of the users who have access to it. Editing rights follows modify, then save
// or cancel: modify takes a module lock and puts the grids in edit mode, and guardRights and the
// event filter refuse anything that would change the user or group until save or cancel gives the
// lock back and rereads the grids. The dialogs check their input, write inside a transaction and
// log the event under kUsers, which is also the module code passed to CheckAuthority.
constexpr int kUsers = 100120;

// The name is trimmed and compared without case, so " admins" and "Admins" both count as the
// protected group.
bool isAdmins(const QString& group) { return group.trimmed().compare(u"ADMINS"_s, Qt::CaseInsensitive) == 0; }
// Matches the built-in user the same way: trimmed and compared without case.
bool isSys(const QString& user) { return user.trimmed().compare(u"SYS"_s, Qt::CaseInsensitive) == 0; }

// ---------------------------------------------------------------- dialog pieces

QLineEdit* lineEdit(QWidget* parent, const QString& name, int maxLength, bool password = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Callers pass 20 for codes and passwords and 50 for names, so typed text can never exceed
    // those lengths.
    e->setMaxLength(maxLength);
    // Only the password fields of the user and password dialogs pass true; their text is masked
    // and the tooltip states the same 20-character limit they are given.
    if (password) {
        e->setEchoMode(QLineEdit::Password);
        e->setToolTip(u"最长20位"_s);
    }
    return e;
}

// "确 定" and "取 消" under a form; OK runs `ok` as a command.
QVBoxLayout* okCancel(QDialog* d, Session& s, QFormLayout* form, std::function<void()> ok)
{
    auto* okButton = new QPushButton(u"确 定"_s, d);
    okButton->setObjectName(u"OkButton"_s);
    auto* cancel = new QPushButton(u"取 消"_s, d);
    cancel->setObjectName(u"CancelButton"_s);
    // OK does not close the dialog: it runs `ok` through runCommand, so a failed check shows its
    // message and leaves the dialog open with its input, and each OkClick calls accept() only at
    // its end. The lambda keeps a reference to the Session, so the Session must outlive the
    // dialog.
    QObject::connect(okButton, &QPushButton::clicked, d, [&s, ok] { runCommand(s, ok); });
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(d);
    layout->addLayout(form);
    layout->addLayout(buttons);
    d->setMinimumWidth(300);
    return layout;
}

// Fills a combo box with (key, text) rows of a query, after an empty choice when asked.
void fillCombo(Session& s, QComboBox* box, const QString& sql, bool empty)
{
    // The empty choice carries empty data, so currentData().toString() is empty when nothing is
    // picked, and the callers test exactly that: group.isEmpty(), target.isEmpty() or
    // loc.isEmpty().
    if (empty)
        box->addItem(QString(), QString());
    Result r = s.db.run(sql);
    // Column 0 is trimmed and becomes the item's data (the key), and column 1 is the text shown;
    // the trimmed keys are what the findData lookups on trimmed codes match against.
    for (int i = 0; i < r.rows(); ++i)
        box->addItem(r.text(i, 1), r.text(i, 0).trimmed());
}

void userMustExist(Session& s, int sid)
{
    // Reads the row again by Sid just before a write, because the grid row a command started from
    // may already have been deleted in another session.
    if (s.db.run(u"select Sid from sys_User where Sid=?"_s, {sid}).rows() == 0)
        refuse(s, u"错误,此用户已经被其他用户删除了,请刷新用户窗口.."_s);
}

void groupMustExist(Session& s, const QString& code)
{
    // Does for a group code what userMustExist does for a user's Sid, so a group deleted elsewhere
    // is refused before anything is written.
    if (s.db.run(u"select Sid from sys_UserGrp where GrpCode=?"_s, {code}).rows() == 0)
        refuse(s, u"错误,此组别已经被其他用户删除了,请刷新组别窗口.."_s);
}

// ---------------------------------------------------------------- TfrmUserEdit

class TfrmUserEdit : public QDialog {
public:
    // sid 0: a new user, in `group`.
    TfrmUserEdit(Session& s, int sid, const QString& group, QWidget* parent) : QDialog(parent), s_(s), sid_(sid)
    {
        setObjectName(u"TfrmUserEdit"_s);
        auto* form = new QFormLayout;
        code_ = lineEdit(this, u"UserCode"_s, 20);
        name_ = lineEdit(this, u"UserName"_s, 50);
        group_ = new QComboBox(this);
        group_->setObjectName(u"GrpCode"_s);
        // The text shows code(description) while the data holds the bare code, and the empty first
        // choice makes the "select a group" check in OkClick reachable.
        fillCombo(s, group_, u"Select GrpCode,GrpCode||'('||CDesc||')' as GrpName from sys_UserGrp Order by GrpCode"_s, true);
        loc_ = new QComboBox(this);
        loc_->setObjectName(u"defLocCode"_s);
        loc_->setToolTip(u"如果没有获得地点授权(新增及修改),此设置不会生效.."_s);
        // The empty choice means "no default location"; OkClick stores it as NULL rather than as
        // an empty code.
        fillCombo(s, loc_, u"Select locCode,locCode||'('||CDesc||')' as locName from Mf_Loc Order by locCode"_s, true);
        form->addRow(u"用户代码："_s, code_);
        form->addRow(u"用户名称："_s, name_);
        form->addRow(u"用户组别："_s, group_);
        form->addRow(u"默认地点："_s, loc_);
        // The order of these seven flags matches columns 4 to 10 of the select below and the order
        // of the insert and update columns in OkClick. The loops that read value(0, 4 + i) and
        // append isChecked() rely on it, so reordering one side alone would store each flag in the
        // wrong column.
        const std::pair<const char*, QString> flags[] = {
            {"IsLocked", u"停用"_s}, {"ChgPwd", u"允许修改自己的密码"_s}, {"canNotice", u"允许用户发布公告消息"_s},
            {"canExportReport", u"允许用户导出数据报表"_s}, {"canCopyGridData", u"允许用户复制窗格内容"_s},
            {"canSetGridFormat", u"允许用户调整窗格格式"_s}, {"canSeeOnlineUser", u"允许查看在线用户列表"_s}};
        for (const auto& [field, caption] : flags) {
            auto* c = new QCheckBox(caption, this);
            // The object name is the database field name; the defaults for a new user are chosen
            // by it a few lines below.
            c->setObjectName(QLatin1String(field));
            form->addRow(QString(), c);
            flags_ << c;
        }
        // Only a new user gets password fields; for an existing user password_ and again_ stay
        // null, and OkClick touches them only when isNew.
        if (sid == 0) {
            setWindowTitle(u"新增用户"_s);
            password_ = lineEdit(this, u"Password"_s, 20, true);
            again_ = lineEdit(this, u"Password2"_s, 20, true);
            form->addRow(u"用户密码："_s, password_);
            form->addRow(u"确认密码："_s, again_);
            // findData with MatchFixedString matches without case, so a group passed as "admins"
            // finds the item whose data is "ADMINS". A group that is not found gives -1, which
            // std::max turns into 0, the empty choice.
            group_->setCurrentIndex(std::max(0, group_->findData(group.trimmed(), Qt::UserRole, Qt::MatchFixedString)));
            // New users may change their password, publish notices, export and copy.
            for (QCheckBox* c : flags_)
                c->setChecked(QStringList{u"ChgPwd"_s, u"canNotice"_s, u"canExportReport"_s, u"canCopyGridData"_s}.contains(c->objectName()));
        } else {
            // Row 0 is read without a check: EditUserClick has already confirmed with
            // userMustExist that the Sid exists before it builds the dialog.
            Result r = s.db.run(u"select UserCode::text,CDesc,GrpCode::text,defLocCode::text,IsLocked,ChgPwd,canNotice,canExportReport,"
                                "canCopyGridData,canSetGridFormat,canSeeOnlineUser from sys_User where Sid=?"_s,
                                {sid});
            code_->setText(r.text(0, 0));
            // The code cannot be changed on an existing user, because the rights rows, the profile
            // and the grid layouts are all keyed by UserCode (see DeleteUserClick).
            code_->setReadOnly(true);
            name_->setText(r.text(0, 1));
            group_->setCurrentIndex(std::max(0, group_->findData(r.text(0, 2).trimmed(), Qt::UserRole, Qt::MatchFixedString)));
            loc_->setCurrentIndex(std::max(0, loc_->findData(r.text(0, 3).trimmed(), Qt::UserRole, Qt::MatchFixedString)));
            for (int i = 0; i < flags_.size(); ++i)
                flags_[i]->setChecked(r.value(0, 4 + i).toBool());
            // sys is nobody's to change; the administrators are sys's.
            if (isSys(r.text(0, 0)))
                locked_ = u"无法修改内置管理员sys任何信息"_s;
            else if (isAdmins(r.text(0, 2)) && !s.isSysUser())
                locked_ = u"你非内置管理员，无法修改管理员组用户"_s;
            // For sys the message is wrapped as a notice, and for an administrator opened by
            // anyone other than sys it is wrapped in plain brackets. An editable user gets the
            // bare title.
            setWindowTitle(u"修改用户"_s + (locked_.isEmpty() ? QString()
                                                              : isSys(r.text(0, 0)) ? u"(请注意，"_s + locked_ + u")"_s : u"("_s + locked_ + u")"_s));
        }
        okCancel(this, s, form, [this] { OkClick(); });
    }

    void OkClick()
    {
        Session& s = s_;
        // A non-empty locked_ turns the dialog into a viewer: every OK is refused with the reason
        // worked out in the constructor.
        if (!locked_.isEmpty())
            refuse(s, locked_);
        const bool isNew = sid_ == 0;
        // The code and name are not trimmed here. The checks below reject leading or trailing
        // blanks instead of silently removing them, so what is stored is exactly what was typed.
        const QString code = code_->text(), name = name_->text(), group = group_->currentData().toString();
        StopIf(s, code.trimmed().isEmpty(), u"请输入用户代码.."_s);
        // The reserved words are tested after trimming and without case, so " all" or "Sys" are
        // refused too.
        StopIf(s, code.trimmed().toUpper() == u"ALL"_s, u"代码ALL保留，用户代码不可用.."_s);
        StopIf(s, isSys(code), u"代码SYS保留，用户代码不可用.."_s);
        StopIf(s, name.trimmed().isEmpty(), u"请输入用户名称.."_s);
        StopIf(s, group.isEmpty(), u"请选择用户组别.."_s);
        StopIf(s, code != code.trimmed(), u"用户代码不要使用空格开头或结尾.."_s);
        StopIf(s, name != name.trimmed(), u"用户名称不要使用空格开头或结尾.."_s);
        if (isNew) {
            // Only a new user can clash on its code, since the code is read-only when editing.
            StopIf(s, s.db.run(u"select Sid from sys_User where UserCode=?"_s, {code}).rows() > 0, u"已经有一个用户使用了代码"_s + sql::quoted(code));
            StopIf(s, password_->text().trimmed().isEmpty(), u"请输入用户密码"_s);
            // The empty test trims, but the match and the stored value do not: "   " is refused,
            // while " a1" typed twice is accepted and stored with its blank.
            StopIf(s, password_->text() != again_->text(), u"错误,两次输入的密码不一致.."_s);
        }
        // This applies to new and edited users alike: moving anyone into Admins needs sys.
        StopIf(s, isAdmins(group) && !s.isSysUser(), u"你不是内置管理员，不能将用户加入到管理员组"_s);
        // The user's own row is excluded by Sid, so keeping the same name while editing passes.
        // Any other user with exactly this name blocks the save.
        StopIf(s, s.db.run(u"select Sid from sys_User where CDesc=? and Sid<>?"_s, {name, sid_}).rows() > 0,
               u"已经有一个用户使用了名称"_s + sql::quoted(name));
        // The combo was filled when the dialog opened, so the group is checked again in case it
        // was deleted in the meantime.
        StopIf(s, s.db.run(u"select Sid from sys_UserGrp where GrpCode=?"_s, {group}).rows() == 0, u"错误,该组别已经被删除,请重新选择"_s);
        const QString loc = loc_->currentData().toString();
        // The order is name, group, location, then the seven flags. The update uses it as it
        // stands, and the insert puts the code in front of it.
        QVariantList values{name, group, loc.isEmpty() ? QVariant() : QVariant(loc)};
        for (QCheckBox* c : flags_)
            values << c->isChecked();
        // The row, its password and its empty location and department rights, or nothing.
        Transaction tx(s.db);
        int sid = sid_;
        if (isNew) {
            // The new row is always marked as not built in, and its generated Sid comes back
            // through `returning`, which is used for the password and the log.
            sid = s.db.scalar(u"insert into sys_User(UserCode,CDesc,GrpCode,defLocCode,IsLocked,ChgPwd,canNotice,canExportReport,"
                              "canCopyGridData,canSetGridFormat,canSeeOnlineUser,IsBuiltIn) values (?,?,?,?,?,?,?,?,?,?,?,false) returning Sid"_s,
                              QVariantList{code} + values)
                      .toInt();
            // As typed, blanks included: the logon compares what is typed.
            storePassword(s.db, sid, code, password_->text());
            AutoNewLocAuth(s, QString(), code);
            AutoNewDeptAuth(s, QString(), code);
        } else {
            // The user is checked again inside the transaction, right before the update, so a row
            // deleted while the dialog was open is refused instead of the update silently touching
            // nothing.
            userMustExist(s, sid);
            s.db.exec(u"update sys_User set CDesc=?,GrpCode=?,defLocCode=?,IsLocked=?,ChgPwd=?,canNotice=?,canExportReport=?,"
                      "canCopyGridData=?,canSetGridFormat=?,canSeeOnlineUser=? where Sid=?"_s,
                      values + QVariantList{sid});
        }
        // The log entry is written before the commit, so it is kept or dropped together with the
        // user row.
        WriteEventLog(s, kUsers, isNew ? u"ins"_s : u"chg"_s, sid, code + u"("_s + name + u")"_s);
        tx.commit();
        // sid_ is set only after the commit, so sid() gives NewUserClick the new Sid to locate in
        // the refreshed list.
        sid_ = sid;
        // A default location takes effect only where the user has both Ins and Chg rights, so
        // after a successful save this only warns and does not undo anything.
        if (!loc.isEmpty()
            && s.db.run(u"select Sid from sys_AuthorizeLoc where UserCode=? and LocCode=? and Ins and Chg"_s, {code, loc}).rows() == 0)
            s.prompter.message(u"请注意此用户并未获得该地点"_s + loc + u"的修改和新建权限"_s + u"\r\n"_s + u"在获得授权之前,该默认地点设置不会生效"_s,
                               MsgKind::Warning);
        accept();
    }

    // This stays 0 for a new user until OkClick has committed.
    int sid() const { return sid_; }

private:
    Session& s_;
    int sid_;
    // When not empty, this holds the reason the record may not be saved; OkClick refuses with it.
    QString locked_;
    // password_ and again_ are null when an existing user is edited.
    QLineEdit *code_, *name_, *password_ = nullptr, *again_ = nullptr;
    QComboBox *group_, *loc_;
    QList<QCheckBox*> flags_;
};

// ---------------------------------------------------------------- TfrmUserGrpEdit

class TfrmUserGrpEdit : public QDialog {
public:
    // An empty code: a new group; else the new name of the group.
    TfrmUserGrpEdit(Session& s, const QString& code, const QString& oldText, QWidget* parent)
        : QDialog(parent), s_(s), rename_(!code.isEmpty()), oldText_(oldText)
    {
        setObjectName(u"TfrmUserGrpEdit"_s);
        setWindowTitle(rename_ ? u"修改组别名称"_s : u"新建组别"_s);
        auto* form = new QFormLayout;
        code_ = lineEdit(this, u"GrpCode"_s, 10);
        name_ = lineEdit(this, u"CDesc"_s, 50);
        code_->setText(code);
        // A group's code is fixed once it exists. It is the key stored in sys_User.GrpCode and
        // sys_Authorize.UserGrp, so a rename changes only the description.
        code_->setEnabled(!rename_);
        form->addRow(u"组别代码："_s, code_);
        form->addRow(u"组别名称："_s, name_);
        okCancel(this, s, form, [this] { OkClick(); });
    }

    void OkClick()
    {
        Session& s = s_;
        // The results are kept in the public code and name, so the caller can read d.code after
        // accept, as NewGroupClick does to select the new group.
        code = code_->text().trimmed();
        name = name_->text().trimmed();
        StopIf(s, code.isEmpty(), u"组别代码不可以为空.."_s);
        StopIf(s, code.toUpper() == u"ALL"_s, u"代码ALL保留，组别代码不可用.."_s);
        StopIf(s, name.isEmpty(), u"组别名称不可以为空.."_s);
        // Only a new group can clash on its code; a rename keeps the existing one.
        StopIf(s, !rename_ && s.db.run(u"select Sid from sys_UserGrp where GrpCode=?"_s, {code}).rows() > 0,
               u"已经有一个组别使用了代码"_s + sql::quoted(code));
        // Names must be unique among groups. The group's own code is excluded, so a rename that
        // keeps the same description passes.
        StopIf(s, s.db.run(u"select Sid from sys_UserGrp where CDesc=? and GrpCode<>?"_s, {name, code}).rows() > 0,
               u"已经有一个组别使用了名称"_s + sql::quoted(name));
        Transaction tx(s.db);
        if (rename_) {
            // Only a rename needs its group to still exist; a new group has just passed the
            // duplicate check.
            groupMustExist(s, code);
            s.db.exec(u"update sys_UserGrp set CDesc=? where GrpCode=?"_s, {name, code});
            // oldText_ is the tree text "code (description)" from before the change, so the log
            // keeps the old label next to the new name.
            WriteEventLog(s, kUsers, u"Chg"_s, 0, oldText_ + u"的组别名称改为"_s + name);
        } else {
            s.db.exec(u"insert into sys_UserGrp(GrpCode,CDesc,IsBuiltIn) values (?,?,false)"_s, {code, name});
            WriteEventLog(s, kUsers, u"Ins"_s, 0, u"新增组别"_s + code + u"("_s + name + u")"_s);
            // Its rights rows, all off: the administrator only ticks boxes.
            AutoNewModAuth(s, 0, code);
        }
        tx.commit();
        // The message follows the commit and is shown only for a new group.
        if (!rename_)
            s.prompter.message(u"成功创建组别"_s + code + u"("_s + name + u")"_s);
        accept();
    }

    // These are filled with the trimmed input by OkClick and are meant to be read after accept.
    QString code, name;

private:
    Session& s_;
    // A non-empty code passed to the constructor means rename mode.
    bool rename_;
    QString oldText_;
    QLineEdit *code_, *name_;
};

// ---------------------------------------------------------------- TfrmUserGrpCopyAuth

class TfrmUserGrpCopyAuth : public QDialog {
public:
    TfrmUserGrpCopyAuth(Session& s, const QString& source, const QString& sourceLabel, QWidget* parent)
        : QDialog(parent), s_(s), source_(source), sourceLabel_(sourceLabel)
    {
        setObjectName(u"TfrmUserGrpCopyAuth"_s);
        setWindowTitle(u"组授权复制"_s);
        auto* form = new QFormLayout;
        auto* from = new QLabel(sourceLabel, this);
        from->setObjectName(u"SourceLabel"_s);
        target_ = new QComboBox(this);
        target_->setObjectName(u"TargetGrp"_s);
        // The text is code, "-)", description. OkClick splits on that same marker to get the
        // target's name, so the two must change together.
        fillCombo(s, target_, u"Select GrpCode,GrpCode||'-)'||CDesc from sys_UserGrp Order by GrpCode"_s, true);
        form->addRow(u"来源组别："_s, from);
        form->addRow(u"目标组别："_s, target_);
        okCancel(this, s, form, [this] { OkClick(); });
    }

    // Only the modules inside the copying user's own module filter are replaced or copied.
    void OkClick()
    {
        Session& s = s_;
        const QString target = target_->currentData().toString();
        StopIf(s, target.isEmpty(), u"请选择目标组别.."_s);
        // The comparison ignores case, so "g1" and "G1" count as the same group.
        StopIf(s, target.compare(source_, Qt::CaseInsensitive) == 0, u"错误！目标组别不可和来源组别相同.."_s);
        // A user cannot overwrite the rights of the group they are logged on with.
        StopIf(s, target.compare(s.SysLogGrpCode.trimmed(), Qt::CaseInsensitive) == 0, u"错误！目标组别不能是你自己所在组别.."_s);
        // Item text "G1-)Sales" gives section 1 "Sales" and the label "G1(Sales)".
        const QString targetName = target_->currentText().section(u"-)"_s, 1);
        const QString targetLabel = target + u"("_s + targetName + u")"_s;
        // AuthModFilter is appended straight after a condition here, as in every statement that
        // uses it, so it narrows the rows to the modules the current user may grant. The question
        // is asked only when the target already has a row with access inside that filter.
        if (s.db.run(u"select A.Sid from sys_Authorize A where A.Acs=1 and A.UserGrp=?"_s + s.AuthModFilter + u" limit 1"_s, {target}).rows() > 0
            && s.prompter.question(u"请注意,目标组"_s + targetLabel + u"已经有授权,确实要重新授权吗？"_s) != Answer::Yes)
            return;
        // The authority, existence and lock checks run after the question is answered, and still
        // before anything is written.
        CheckAuthority(s, s.SysLogUserCode, u"Other"_s, kUsers);
        groupMustExist(s, target);
        // An administrator editing the target's rights keeps them.
        CheckModLock(s, 0, target, 4, true, false, true);
        // An empty source within the filter is refused before the target's rows are deleted, so a
        // copy never just empties the target.
        StopIf(s, s.db.run(u"select A.Sid from sys_Authorize A where A.UserGrp=?"_s + s.AuthModFilter + u" limit 1"_s, {source_}).rows() == 0,
               u"错误，来源组别"_s + sourceLabel_ + u"没有你可以复制的授权.."_s);
        Transaction tx(s.db);
        // The target's rows are deleted first, so that the insert does not add a second row for a
        // module the target already had.
        s.db.exec(u"delete from sys_Authorize A where A.UserGrp=?"_s + s.AuthModFilter, {target});
        // Every flag column is copied. The target code is the first parameter, since the select
        // gives it as the literal group of each new row.
        s.db.exec(u"insert into sys_Authorize(UserGrp,ModCode,Acs,Ins,Chg,Del,Prn,App,Chk,Prc,Other,Ful) select ?,ModCode,Acs,Ins,Chg,Del,"
                  "Prn,App,Chk,Prc,Other,Ful from sys_Authorize A where A.UserGrp=?"_s
                      + s.AuthModFilter,
                  {target, source_});
        WriteEventLog(s, kUsers, u"other"_s, 0, sourceLabel_ + u"组别的权限复制到"_s + targetLabel);
        tx.commit();
        s.prompter.message(u"复制成功.."_s);
        accept();
    }

private:
    Session& s_;
    QString source_, sourceLabel_;
    QComboBox* target_;
};

// ---------------------------------------------------------------- TfrmUserPassword

class TfrmUserPassword : public QDialog {
public:
    // code_ is kept only for the log message; the password itself is stored under the code read
    // from the row by Sid.
    TfrmUserPassword(Session& s, int sid, const QString& code, const QString& name, QWidget* parent)
        : QDialog(parent), s_(s), sid_(sid), code_(code)
    {
        setObjectName(u"TfrmUserPassword"_s);
        setWindowTitle(u"重设用户密码"_s);
        auto* form = new QFormLayout;
        auto* info = new QLabel(code + u" ("_s + name + u")"_s, this);
        info->setObjectName(u"UserInfo"_s);
        password_ = lineEdit(this, u"Password"_s, 20, true);
        again_ = lineEdit(this, u"Password2"_s, 20, true);
        form->addRow(u"用户信息："_s, info);
        form->addRow(u"输入密码："_s, password_);
        form->addRow(u"再次输入密码："_s, again_);
        okCancel(this, s, form, [this] { OkClick(); });
    }

    void OkClick()
    {
        Session& s = s_;
        // Both entries are trimmed before they are compared and stored, so " abc " typed twice is
        // stored as "abc".
        const QString pw = password_->text().trimmed();
        StopIf(s, pw.isEmpty(), u"请输入密码.."_s);
        StopIf(s, again_->text().trimmed().isEmpty(), u"请再次输入密码.."_s);
        StopIf(s, pw != again_->text().trimmed(), u"两次输入的密码不一致.."_s);
        Transaction tx(s.db);
        // The user is checked again inside the transaction, just before its password is replaced.
        userMustExist(s, sid_);
        // The code is read afresh by Sid rather than taken from the grid, so the stored password
        // belongs to the row that exists now.
        storePassword(s.db, sid_, s.db.scalar(u"select UserCode::text from sys_User where Sid=?"_s, {sid_}).toString(), pw);
        WriteEventLog(s, kUsers, u"Chg"_s, 0, u"重设用户密码"_s + code_);
        tx.commit();
        s.prompter.message(u"重设密码成功..."_s);
        accept();
    }

private:
    Session& s_;
    int sid_;
    QString code_;
    QLineEdit *password_, *again_;
};

// ---------------------------------------------------------------- rights grids

// A group's module rights or a user's location or department rights: the editing rules of a
// rights row, and, while editing, Ctrl (set) or Shift (clear) with a click on a flag's title
// for every row shown.
class RightsGrid : public QObject {
public:
    RightsGrid(Session& s, QWidget* parent, const QString& name, const QString& table, bool locOrDept,
               const std::vector<std::pair<QString, QString>>& keys)
        : QObject(parent), s_(s), table_(table), locOrDept_(locOrDept)
    {
        // The grid is parented to the page widget, while the RightsGrid object itself is a child
        // of the same parent and so is deleted with it.
        grid = new DBGrid(parent);
        grid->setObjectName(name);
        std::vector<GridColumn> cols;
        auto add = [&](const QString& f, const QString& t, int w) {
            GridColumn c;
            c.field = f;
            c.title = t;
            c.width = w;
            // Key and name columns are read-only because canonicalFlag gives nothing for a field
            // that is not a rights flag; the ten flag columns remain editable.
            c.readOnly = canonicalFlag(f).isEmpty();
            cols.push_back(c);
        };
        for (const auto& [f, t] : keys)
            add(f, t, 100);
        // The ten flags are narrow columns. Location and department grids leave out Prc, although
        // their queries still load it.
        for (const auto& [f, t] : std::vector<std::pair<QString, QString>>{
                 {u"Acs"_s, u"访问"_s}, {u"Ins"_s, u"新增"_s}, {u"Chg"_s, u"修改"_s}, {u"Del"_s, u"删除"_s}, {u"Prn"_s, u"打印"_s},
                 {u"Chk"_s, u"复核"_s}, {u"App"_s, u"审批"_s}, {u"Prc"_s, u"价格"_s}, {u"Other"_s, u"其它"_s}, {u"Ful"_s, u"全部"_s}})
            if (!(locOrDept && f == u"Prc"_s))
                add(f, t, 42);
        grid->setColumns(cols);
        grid->setDataSet(&ds);
        // Changes made while applying_ is set, by rightsFlagChanged itself or by setColumn, do not
        // run the per-field rule again. This keeps one user change from setting off a chain of
        // nested updates.
        ds.onFieldChange = [this](DataSet& d, const Field& f) {
            if (applying_ || canonicalFlag(f.name).isEmpty())
                return;
            applying_ = true;
            rightsFlagChanged(d, f.name);
            applying_ = false;
        };
        // Every row passes the row rule before it is posted, with locOrDept_ telling it which kind
        // of rights row it checks.
        ds.beforePost = [this](DataSet& d) { beforeSaveRightsRow(d, locOrDept_); };
        // Header clicks arrive at the header's viewport, so that is where the filter is installed.
        grid->view()->horizontalHeader()->viewport()->installEventFilter(this);
    }

    void setEditing(bool on)
    {
        editing = on;
        grid->setReadOnly(!on);
        // The tinted background is the only visible sign that the grid is in edit mode.
        grid->view()->setStyleSheet(on ? u"QTableView { background: #fff8dc; }"_s : QString());
    }
    // The quick set or clear of a column.
    void setColumn(const QString& flag, bool on)
    {
        // applying_ is set so that the field changes made by setFlagForAll skip the per-field
        // rule. If the call throws, the flag is cleared before the exception goes on, otherwise
        // every later edit would be ignored.
        applying_ = true;
        try {
            // `partial && partial()` is false when no function was set. Otherwise it tells
            // setFlagForAll that the grid currently shows only some of its rows.
            setFlagForAll(s_, ds, flag, on, locOrDept_, partial && partial());
        } catch (...) {
            applying_ = false;
            throw;
        }
        applying_ = false;
    }
    // Writes the changed rows; true when there were any.
    bool save()
    {
        // A row still being edited is posted first, so its values are counted by hasChanges and
        // written.
        if (ds.editing())
            ds.post();
        if (!ds.hasChanges())
            return false;
        // The changed rows are written to table_ and matched by Sid. The callers hold the
        // transaction around this call.
        ds.applyUpdates(s_.db, table_, u"Sid"_s);
        return true;
    }

    DataSet ds;
    DBGrid* grid;
    // This is set through setEditing, and also cleared directly by closeEvent.
    bool editing = false;
    std::function<bool()> partial; // the grid shows only some of the rows

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const auto t = e->type();
        // Outside edit mode, and for any event other than a mouse press, release or double click,
        // the header works as usual.
        if (!editing || (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick))
            return QObject::eventFilter(o, e);
        auto* m = static_cast<QMouseEvent*>(e);
        // With both keys held, set is true and the column is set rather than cleared.
        const bool set = m->modifiers() & Qt::ControlModifier, clear = m->modifiers() & Qt::ShiftModifier;
        if (!set && !clear)
            return QObject::eventFilter(o, e);
        // The header's logical index is used as the position in columns(), which setColumns filled
        // in the same order.
        const int section = grid->view()->horizontalHeader()->logicalIndexAt(m->position().toPoint());
        // Only the press acts. The release and the double click with Ctrl or Shift are swallowed
        // as well, so one click changes the column once.
        if (t == QEvent::MouseButtonPress && section >= 0 && section < int(grid->columns().size())) {
            const QString flag = canonicalFlag(grid->columns()[size_t(section)].field);
            if (!flag.isEmpty())
                runCommand(s_, [&] { setColumn(flag, set); });
        }
        return true; // no sorting by a title clicked with Ctrl or Shift while editing
    }

private:
    Session& s_;
    QString table_;
    bool locOrDept_;
    // This is true only while a change started in this class is being applied; see onFieldChange
    // and setColumn.
    bool applying_ = false;
};

// A read-only grid of the users who have access to the row chosen in a rights grid.
DBGrid* usersGrid(QWidget* parent, const QString& name, DataSet& ds, const std::vector<std::pair<QString, QString>>& columns)
{
    auto* g = new DBGrid(parent);
    g->setObjectName(name);
    std::vector<GridColumn> cols;
    for (const auto& [f, t] : columns) {
        GridColumn c;
        c.field = f;
        c.title = t;
        // Every column gets the same width of 90.
        c.width = 90;
        cols.push_back(c);
    }
    g->setColumns(cols);
    g->setDataSet(&ds);
    return g;
}

// ---------------------------------------------------------------- TfrmUsers

class TfrmUsers : public QWidget {
public:
    TfrmUsers(Session& s, int code) : s_(s)
    {
        setObjectName(u"TfrmUsers"_s);
        setWindowTitle(u"用户管理"_s);
        groups_ = new QTreeWidget(this);
        groups_->setObjectName(u"GroupTree"_s);
        groups_->setHeaderHidden(true);
        pages_ = new QTabWidget(this);
        pages_->setObjectName(u"Pages"_s);
        // Tab 0 is the users page and tab 1 the module rights page; guardRights and closeEvent
        // switch between them by these indices.
        pages_->addTab(buildUserPage(), u"用户"_s);
        pages_->addTab(buildModulePage(), u"模块授权"_s);
        auto* split = new QSplitter(this);
        split->addWidget(groups_);
        split->addWidget(pages_);
        split->setStretchFactor(1, 1);
        split->setSizes({170, 830});
        (new QVBoxLayout(this))->addWidget(split);
        resize(1000, 640);

        // The rights of a newly chosen user or group open half a second later, so that moving
        // through the lists does not run a query per row.
        timer_ = new QTimer(this);
        timer_->setObjectName(u"RightsTimer"_s);
        timer_->setSingleShot(true);
        timer_->setInterval(500);
        // Each start of the single-shot timer pushes the load back, so moving quickly over five
        // rows loads only the last one, 500 ms after the movement stops.
        connect(timer_, &QTimer::timeout, this, [this] { runCommand(s_, [&] { openRights(); }); });
        connect(groups_, &QTreeWidget::currentItemChanged, this, [this] { runCommand(s_, [&] { groupChanged(); }); });
        // Scrolling the users only updates the label and restarts the timer; the rights themselves
        // load when the timer fires.
        users_.afterScroll = [this](DataSet&) { userChanged(); };
        buildMenus();
        // Mouse presses arrive at the viewports, while key presses and context menus reach the
        // widgets, so both are filtered for the group tree and for the user grid.
        for (QWidget* w : {groups_->viewport(), static_cast<QWidget*>(groups_), userGrid_->view()->viewport(),
                           static_cast<QWidget*>(userGrid_->view())})
            w->installEventFilter(this);
        // users_ must be open before loadGroups, because groupChanged filters it on its GrpCode
        // field.
        runCommand(s_, [&] {
            // The left joins keep users whose group or default location no longer exists; those
            // users show empty names in the joined columns.
            users_.open(s_.db, u"Select A.Sid,A.UserCode,A.CDesc,A.GrpCode,B.CDesc as GrpName,A.IsLocked,A.ChgPwd,A.IsBuiltIn,"
                               "C.CDesc as defLocName,A.canNotice,A.canExportReport,A.canCopyGridData,A.canSetGridFormat,A.canSeeOnlineUser "
                               "from sys_user A left join sys_UserGrp B on A.GrpCode=B.GrpCode left join Mf_Loc C on A.defLocCode=C.locCode "
                               "order by A.UserCode"_s);
            loadGroups(QString());
            loadModuleGroups();
        });
        Q_UNUSED(code);
    }

    // ---------------------------------------------------------------- users

    void NewUserClick()
    {
        // A pending rights edit is refused first, because a new user would change the selection.
        guardRights();
        CheckAuthority(s_, s_.SysLogUserCode, u"Ins"_s, kUsers);
        // The selected group is offered as the new user's group; with the "all users" root
        // selected it is empty, and the dialog then starts on the empty choice.
        TfrmUserEdit d(s_, 0, currentGroup(), this);
        if (s_.prompter.execModal(&d) == QDialog::Accepted)
            refreshUsers(d.sid());
    }

    void EditUserClick()
    {
        guardRights();
        if (users_.isEmpty())
            return;
        CheckAuthority(s_, s_.SysLogUserCode, u"Chg"_s, kUsers);
        const int sid = users_[u"Sid"_s].asInt();
        const QString code = users_[u"UserCode"_s].asString();
        // The dialog reads row 0 of its query without a check, so the user's existence is
        // confirmed here first.
        userMustExist(s_, sid);
        // Unlock's destructor gives lock 7 back whenever this method is left: after OK, after
        // Cancel, or when an exception passes. Its runCommand keeps a failing release from
        // throwing out of a destructor.
        CheckModLock(s_, 0, code, 7, true, false, false);
        struct Unlock {
            Session& s;
            QString code;
            ~Unlock() { runCommand(s, [&] { ReleaseModLock(s, 0, code, 7, false, false); }); }
        } unlock{s_, code};
        TfrmUserEdit d(s_, sid, QString(), this);
        if (s_.prompter.execModal(&d) == QDialog::Accepted)
            refreshUsers(sid);
    }

    void DeleteUserClick()
    {
        guardRights();
        if (users_.isEmpty())
            return;
        const int sid = users_[u"Sid"_s].asInt();
        const QString code = users_[u"UserCode"_s].asString(), name = users_[u"CDesc"_s].asString();
        // The protection checks come before the question, so a protected user is never even
        // offered for deletion.
        StopIf(s_, isSys(code), u"无法删除系统内置管理员.."_s);
        StopIf(s_, isAdmins(users_[u"GrpCode"_s].asString()) && !s_.isSysUser(), u"你非内置管理员，不可删除管理员组用户.."_s);
        if (s_.prompter.question(u"确认删除用户 "_s + name + u" 吗？"_s) != Answer::Yes)
            return;
        // Rights, existence and both locks are checked after the confirmation, so a user being
        // edited elsewhere is not deleted.
        CheckAuthority(s_, s_.SysLogUserCode, u"Del"_s, kUsers);
        userMustExist(s_, sid);
        CheckModLock(s_, 0, code, 6, true, false, true);
        CheckModLock(s_, 0, code, 7, true, false, true);
        // With the user go the password, the rights rows, the profile and the grid layouts: a
        // later user of the same code starts without them.
        Transaction tx(s_.db);
        s_.db.exec(u"delete from sys_user where Sid=?"_s, {sid});
        // to_regclass gives null for a table the database does not have, so absent tables are
        // skipped instead of failing the transaction. The name is lowered because unquoted names
        // are stored in lower case.
        for (const QString& table : {u"sys_AuthorizeLoc"_s, u"sys_AuthorizeDept"_s, u"sys_UserProfile"_s, u"S_FormStorage"_s})
            if (s_.db.scalar(u"select to_regclass(?) is not null"_s, {table.toLower()}).toBool())
                s_.db.exec(u"delete from "_s + table + u" where UserCode=?"_s, {code});
        WriteEventLog(s_, kUsers, u"del"_s, 0, u"删除用户"_s + code);
        tx.commit();
        // The deleted row is gone, so the list returns to its first row.
        refreshUsers(0);
    }

    void ResetPasswordClick()
    {
        guardRights();
        if (users_.isEmpty())
            return;
        const QString code = users_[u"UserCode"_s].asString();
        // The user's own code is compared without case.
        StopIf(s_, code.compare(s_.SysLogUserCode, Qt::CaseInsensitive) == 0, u"不能重设用户自己的密码.."_s);
        CheckAuthority(s_, s_.SysLogUserCode, u"Chg"_s, kUsers);
        StopIf(s_, isSys(code), u"无法重设内置管理员密码,该密码只可由用户自己在主窗口菜单上修改.."_s);
        StopIf(s_, isAdmins(users_[u"GrpCode"_s].asString()) && !s_.isSysUser(), u"你不是内置管理员，不能重设管理员组用户密码"_s);
        TfrmUserPassword d(s_, users_[u"Sid"_s].asInt(), code, users_[u"CDesc"_s].asString(), this);
        // The result of the dialog is not used, since nothing shown in the grid changes with a
        // password.
        s_.prompter.execModal(&d);
    }

    // ---------------------------------------------------------------- groups

    void NewGroupClick()
    {
        guardRights();
        CheckAuthority(s_, s_.SysLogUserCode, u"Ins"_s, kUsers);
        TfrmUserGrpEdit d(s_, QString(), QString(), this);
        if (s_.prompter.execModal(&d) == QDialog::Accepted)
            loadGroups(d.code);
    }

    void RenameGroupClick()
    {
        guardRights();
        // This is empty when the "all users" root is selected, so group commands need a real
        // group.
        const QString code = currentGroup();
        StopIf(s_, code.isEmpty(), u"请先选择用户组别.."_s);
        StopIf(s_, isAdmins(code), u"此为内建的管理员组，不可修改"_s);
        CheckAuthority(s_, s_.SysLogUserCode, u"Chg"_s, kUsers);
        // The tree text is passed on so the log can record the label from before the rename.
        TfrmUserGrpEdit d(s_, code, groups_->currentItem()->text(0), this);
        if (s_.prompter.execModal(&d) == QDialog::Accepted) {
            loadGroups(code);
            // The users are read again because their group name column shows the description just
            // changed; the current user stays selected.
            refreshUsers(users_.isEmpty() ? 0 : users_[u"Sid"_s].asInt());
        }
    }

    void DeleteGroupClick()
    {
        guardRights();
        const QString code = currentGroup();
        StopIf(s_, code.isEmpty(), u"请先选择用户组别.."_s);
        const QString text = groups_->currentItem()->text(0);
        StopIf(s_, isAdmins(code), u"此为内建的管理员组，不可删除"_s);
        // A group that still has users cannot be deleted; `limit 1` stops the search at the first
        // such user.
        StopIf(s_, s_.db.run(u"select Sid from sys_User where GrpCode=? limit 1"_s, {code}).rows() > 0,
               u"还有用户属于"_s + text + u"，请先将用户从该组内移除.."_s);
        if (s_.prompter.question(u"确实要删除组别"_s + text + u"吗？"_s) != Answer::Yes)
            return;
        CheckAuthority(s_, s_.SysLogUserCode, u"Del"_s, kUsers);
        groupMustExist(s_, code);
        // Lock 4 refuses the deletion while another administrator is editing this group's module
        // rights.
        CheckModLock(s_, 0, code, 4, true, false, true);
        // Its rights go with it: a later group of the same code starts without them.
        Transaction tx(s_.db);
        s_.db.exec(u"delete from sys_UserGrp where GrpCode=?"_s, {code});
        s_.db.exec(u"delete from sys_Authorize where UserGrp=?"_s, {code});
        WriteEventLog(s_, kUsers, u"del"_s, 0, u"删除组别"_s + text);
        tx.commit();
        // With an empty code the reloaded tree falls back to the "all users" root.
        loadGroups(QString());
    }

    // ---------------------------------------------------------------- module rights of a group

    void CopyRightsClick()
    {
        guardRights();
        const QString code = currentGroup();
        StopIf(s_, code.isEmpty(), u"请选择组别"_s);
        // The source label is code(description) from the tree item.
        TfrmUserGrpCopyAuth d(s_, code, groupLabel(), this);
        s_.prompter.execModal(&d);
    }

    // Rows for the modules the group has none for (diagnostic mode, sys only).
    void NewModRightsClick()
    {
        const QString g = currentGroup();
        StopIf(s_, g.isEmpty(), u"请选择组别"_s);
        CheckAuthority(s_, s_.SysLogUserCode, u"Other"_s, kUsers);
        groupMustExist(s_, g);
        CheckModLock(s_, 0, g, 4, true, false, true);
        Transaction tx(s_.db);
        // A row is added for each module, within AuthModFilter, that the group has no row for.
        // Only the group and the module are given, so the flags take the column defaults, and the
        // returned count is the number of rows added.
        const qint64 n = s_.db.exec(u"insert into sys_Authorize(UserGrp,ModCode) select ?,ModCode from sys_ModList A where ModCode not in "
                                    "(select ModCode from sys_Authorize where UserGrp=?)"_s
                                        + s_.AuthModFilter,
                                    {g, g});
        // When nothing was added, the refusal comes before the commit, so no log entry is kept.
        if (n == 0)
            refuse(s_, u"系统中没有可以授权的新模块"_s);
        WriteEventLog(s_, kUsers, u"other"_s, 0, u"新增"_s + QString::number(n) + u"个模块授权，组别："_s + g);
        tx.commit();
        s_.prompter.message(u"成功授权"_s + QString::number(n) + u"个模块"_s);
        // The grid is read again so the new rows show.
        openModRights();
    }

    void RevokeModRightsClick()
    {
        const QString g = currentGroup();
        StopIf(s_, g.isEmpty(), u"请选择组别"_s);
        // The Admins group's rights are never revoked here.
        StopIf(s_, isAdmins(g), u"不能撤销系统管理员的授权..."_s);
        if (s_.prompter.question(u"确实要撤销"_s + groupLabel() + u"的授权吗？"_s) != Answer::Yes)
            return;
        CheckAuthority(s_, s_.SysLogUserCode, u"Other"_s, kUsers);
        groupMustExist(s_, g);
        CheckModLock(s_, 0, g, 4, true, false, true);
        Transaction tx(s_.db);
        // When the group had no rows, the refusal comes before the commit, so nothing is logged.
        StopIf(s_, s_.db.exec(u"delete from sys_Authorize where UserGrp=?"_s, {g}) == 0, groupLabel() + u"没有任何授权.."_s);
        WriteEventLog(s_, kUsers, u"other"_s, 0, u"撤销全部模块授权，组别："_s + g);
        tx.commit();
        openModRights();
    }

    // Location (dept false) or department rows of the user for the keys without one
    // (diagnostic mode, sys only).
    void NewUserRightsClick(bool dept)
    {
        const QString u = currentUser();
        StopIf(s_, u.isEmpty(), u"请先选择用户.."_s);
        CheckAuthority(s_, s_.SysLogUserCode, u"Other"_s, kUsers);
        userMustExist(s_, users_[u"Sid"_s].asInt());
        CheckModLock(s_, 0, u, 6, true, false, true);
        Transaction tx(s_.db);
        // The user gets a row for each department in zlDept, or each location in Mf_Loc, that has
        // none yet, with only the user and the key filled in.
        const qint64 n = dept ? s_.db.exec(u"insert into sys_AuthorizeDept(UserCode,DeptCode) select ?,Code from zlDept where Code not in "
                                           "(select DeptCode from sys_AuthorizeDept where UserCode=?)"_s,
                                           {u, u})
                              : s_.db.exec(u"insert into sys_AuthorizeLoc(UserCode,LocCode) select ?,LocCode from Mf_Loc where LocCode not in "
                                           "(select LocCode from sys_AuthorizeLoc where UserCode=?)"_s,
                                           {u, u});
        const QString what = dept ? u"部门"_s : u"地点"_s;
        if (n == 0)
            refuse(s_, u"系统中没有可以授权的新"_s + what);
        WriteEventLog(s_, kUsers, u"other"_s, 0, u"新增"_s + QString::number(n) + u"个"_s + what + u"授权，用户："_s + u);
        tx.commit();
        s_.prompter.message(u"成功授权"_s + QString::number(n) + u"个"_s + what);
        openUserRights();
    }

    void RevokeUserRightsClick(bool dept)
    {
        const QString u = currentUser();
        StopIf(s_, u.isEmpty(), u"请先选择用户.."_s);
        const QString what = dept ? u"部门"_s : u"地点"_s;
        if (s_.prompter.question(u"确实要撤销"_s + userLabel() + u"的"_s + what + u"授权吗？"_s) != Answer::Yes)
            return;
        CheckAuthority(s_, s_.SysLogUserCode, u"Other"_s, kUsers);
        userMustExist(s_, users_[u"Sid"_s].asInt());
        CheckModLock(s_, 0, u, 6, true, false, true);
        Transaction tx(s_.db);
        // The same statement serves both kinds, with the table chosen by dept.
        StopIf(s_, s_.db.exec(u"delete from "_s + (dept ? u"sys_AuthorizeDept"_s : u"sys_AuthorizeLoc"_s) + u" where UserCode=?"_s, {u}) == 0,
               u"用户没有已授权的"_s + what + u".."_s);
        WriteEventLog(s_, kUsers, u"other"_s, 0, u"撤销全部"_s + what + u"授权，用户："_s + u);
        tx.commit();
        openUserRights();
    }

    // ---------------------------------------------------------------- editing rights

    void ModModifyClick()
    {
        // This is tested before guardRights so a second modify gets its own message rather than
        // the general "save first".
        StopIf(s_, mod_->editing, u"错误,模块授权当前已在编辑状态.."_s);
        guardRights();
        const QString g = currentGroup();
        StopIf(s_, g.isEmpty(), u"请先选择用户组别.."_s);
        // Only sys may edit the rights of the Admins group.
        StopIf(s_, isAdmins(g) && !s_.isSysUser(), u"错误，系统管理员组授权只能由内置管理员sys进行.."_s);
        groupMustExist(s_, g);
        CheckAuthority(s_, s_.SysLogUserCode, u"Chg"_s, kUsers);
        // The lock is taken last, after every check, so a refused check leaves no lock held.
        CheckModLock(s_, 0, g, 4, true, false, false);
        // The group whose lock is held is kept here: save, log and release all use it, because
        // guardRights keeps the selection from changing meanwhile.
        editGroup_ = g;
        startEditing(true);
    }

    void ModSaveClick()
    {
        StopIf(s_, !mod_->editing, u"错误,模块授权当前未在编辑状态.."_s);
        // A row still being edited is posted first, so its change counts for the question and for
        // the save.
        if (mod_->ds.editing())
            mod_->ds.post();
        // The question is asked only if something changed in the Admins group. Answering no leaves
        // the grid in edit mode with its changes.
        if (mod_->ds.hasChanges() && isAdmins(editGroup_)
            && s_.prompter.question(u"修改"_s + groupLabel() + u"的权限可能会造成系统管理无法登录，要继续吗？"_s) != Answer::Yes)
            return;
        Transaction tx(s_.db);
        // An entry is logged only when rows were actually written.
        if (mod_->save())
            WriteEventLog(s_, kUsers, u"Chg"_s, 0, u"修改模块授权，组别："_s + editGroup_);
        tx.commit();
        // stopEditing leaves edit mode, gives back lock 4 and reads the rights again.
        stopEditing(true);
    }

    void UserRightsModifyClick()
    {
        // loc_->editing stands for both the location and the department grids, since the two are
        // always switched together.
        StopIf(s_, loc_->editing, u"错误,用户授权当前已在编辑状态.."_s);
        guardRights();
        const QString u = currentUser();
        StopIf(s_, u.isEmpty(), u"请先选择用户.."_s);
        userMustExist(s_, users_[u"Sid"_s].asInt());
        CheckAuthority(s_, s_.SysLogUserCode, u"Chg"_s, kUsers);
        // A single lock 6 on the user's code covers both grids.
        CheckModLock(s_, 0, u, 6, true, false, false);
        editUser_ = u;
        startEditing(false);
    }

    void UserRightsSaveClick()
    {
        StopIf(s_, !loc_->editing, u"错误,用户授权当前未在编辑状态.."_s);
        // Both grids are written in one transaction, with one log entry for each grid that had
        // changes.
        Transaction tx(s_.db);
        if (loc_->save())
            WriteEventLog(s_, kUsers, u"Chg"_s, 0, u"修改地点授权，用户："_s + editUser_);
        if (dept_->save())
            WriteEventLog(s_, kUsers, u"Chg"_s, 0, u"修改部门授权，用户："_s + editUser_);
        tx.commit();
        stopEditing(false);
    }

    // "取消": the changes go, the grids are read again.
    void CancelRightsClick(bool module)
    {
        // This does nothing when the given set of rights is not in edit mode; otherwise the
        // unsaved changes are dropped and the lock is given back by stopEditing.
        if (module ? mod_->editing : loc_->editing)
            stopEditing(module);
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The question is asked only while rights are being edited. Answering no shows the page
        // being edited (the module page if both are) and keeps the window open.
        if ((mod_->editing || loc_->editing) && s_.prompter.question(u"授权修改中,确实不保存就退出吗？"_s) != Answer::Yes) {
            pages_->setCurrentIndex(mod_->editing ? 1 : 0);
            e->ignore();
            return;
        }
        // Both lock types are released on every close, with runCommand keeping a failed release
        // from stopping the close.
        runCommand(s_, [&] {
            for (int type : {4, 6})
                ReleaseModLock(s_, 0, QString(), type, false, false);
        });
        // The flags are cleared so that nothing still treats the grids as being edited while the
        // window closes.
        mod_->editing = loc_->editing = dept_->editing = false;
        windowHost()->setActiveModuleForm(true, this);
        QWidget::closeEvent(e);
    }

    // While rights are edited the selection of users and groups stays, and the user popup
    // does not open.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const auto t = e->type();
        // Only presses, double clicks, key presses and context menus are guarded; other events
        // pass unchanged.
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::KeyPress && t != QEvent::ContextMenu)
            return QWidget::eventFilter(o, e);
        const bool userSide = o == userGrid_->view() || o == userGrid_->view()->viewport();
        // While user rights are edited, all such input on the tree and the user grid is refused.
        // While module rights are edited, only the group tree is blocked, plus the user grid's
        // context menu, so users can still be browsed without changing the group.
        if (loc_->editing || (mod_->editing && (!userSide || t == QEvent::ContextMenu))) {
            runCommand(s_, [&] { guardRights(); });
            // Returning true swallows the event after guardRights has switched to the page being
            // edited and shown why.
            return true;
        }
        return QWidget::eventFilter(o, e);
    }

private:
    // ---------------------------------------------------------------- building

    QWidget* buildUserPage()
    {
        auto* page = new QWidget(this);
        userGrid_ = new DBGrid(page);
        userGrid_->setObjectName(u"UserGrid"_s);
        std::vector<GridColumn> cols;
        for (const auto& [f, t] : std::vector<std::pair<QString, QString>>{
                 {u"UserCode"_s, u"用户代码"_s}, {u"CDesc"_s, u"用户名称"_s}, {u"GrpName"_s, u"所属组别"_s}, {u"IsLocked"_s, u"已停用"_s},
                 {u"canNotice"_s, u"可发布公告"_s}, {u"ChgPwd"_s, u"可修改密码"_s}, {u"defLocName"_s, u"默认地点"_s},
                 {u"canExportReport"_s, u"可导出数据报表"_s}, {u"canCopyGridData"_s, u"可复制窗格内容"_s},
                 {u"canSetGridFormat"_s, u"可调整窗格格式"_s}, {u"canSeeOnlineUser"_s, u"可查看在线用户"_s}}) {
            GridColumn c;
            c.field = f;
            c.title = t;
            // Each character of the title counts 14 pixels, plus 10, with at least 70: "用户代码"
            // gives 4×14+10=66, so 70; "可导出数据报表" gives 108.
            c.width = std::max(70, int(t.size()) * 14 + 10);
            cols.push_back(c);
        }
        userGrid_->setColumns(cols);
        userGrid_->setDataSet(&users_);
        // Activating a row opens it in the edit dialog, with the same checks as the menu entry.
        connect(userGrid_, &DBGrid::activated, this, [this] { runCommand(s_, [&] { EditUserClick(); }); });

        userLabel_ = new QLabel(u"当前授权用户：未选择"_s, page);
        userLabel_->setObjectName(u"CurrentUserLabel"_s);
        auto* choice = new QHBoxLayout;
        choice->addWidget(userLabel_);
        choice->addStretch();
        // Index 0 is all, 1 is granted and 2 is not granted; filterUserRights and the partial
        // functions read showRights_ by these indices.
        int i = 0;
        for (const QString& t : {u"全部"_s, u"已授权"_s, u"未授权"_s}) {
            auto* r = new QRadioButton(t, page);
            r->setObjectName(u"ShowRights%1"_s.arg(i));
            r->setChecked(i == 0);
            // toggled fires both for the button turned off and for the one turned on; acting only
            // on `on` filters once per change.
            connect(r, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    filterUserRights();
            });
            choice->addWidget(r);
            showRights_ << r;
            ++i;
        }
        userButtons_ = buttons(page, u"User"_s, false);
        choice->addLayout(userButtons_.layout);

        loc_ = new RightsGrid(s_, page, u"LocRightsGrid"_s, u"sys_AuthorizeLoc"_s, true, {{u"LocCode"_s, u"地点代码"_s}, {u"locName"_s, u"地点名称"_s}});
        dept_ = new RightsGrid(s_, page, u"DeptRightsGrid"_s, u"sys_AuthorizeDept"_s, true, {{u"DeptCode"_s, u"部门代码"_s}, {u"deptName"_s, u"部门名称"_s}});
        // The location and department grids count as partial whenever "all" is not chosen.
        for (RightsGrid* g : {loc_, dept_})
            g->partial = [this] { return !showRights_[0]->isChecked(); };
        userRightsPages_ = new QTabWidget(page);
        userRightsPages_->setObjectName(u"UserRightsPages"_s);
        userRightsPages_->addTab(rightsPage(loc_, u"Loc"_s, locUsers_, u"请点击地点列表中的地点"_s,
                                            {{u"UserCode"_s, u"用户代码"_s}, {u"CDesc"_s, u"用户名称"_s}, {u"GrpName"_s, u"所属组别"_s}}),
                                 u"地点授权"_s);
        userRightsPages_->addTab(rightsPage(dept_, u"Dept"_s, deptUsers_, u"请点击部门列表中的部门"_s,
                                            {{u"UserCode"_s, u"用户代码"_s}, {u"CDesc"_s, u"用户名称"_s}, {u"GrpName"_s, u"所属组别"_s}}),
                                 u"部门授权"_s);
        // Each new row in a rights grid reloads the side list of users with access to that row.
        connect(loc_->grid, &DBGrid::currentRowChanged, this, [this] { runCommand(s_, [&] { openAccessUsers(loc_, u"Loc"_s); }); });
        connect(dept_->grid, &DBGrid::currentRowChanged, this, [this] { runCommand(s_, [&] { openAccessUsers(dept_, u"Dept"_s); }); });

        auto* split = new QSplitter(Qt::Vertical, page);
        split->addWidget(userGrid_);
        auto* lower = new QWidget(split);
        auto* ll = new QVBoxLayout(lower);
        ll->setContentsMargins(0, 0, 0, 0);
        ll->addLayout(choice);
        ll->addWidget(userRightsPages_);
        split->addWidget(lower);
        (new QVBoxLayout(page))->addWidget(split);
        return page;
    }

    QWidget* buildModulePage()
    {
        auto* page = new QWidget(this);
        modGroups_ = new QTreeWidget(page);
        modGroups_->setObjectName(u"ModGroupTree"_s);
        modGroups_->setHeaderHidden(true);
        modGroups_->setMaximumWidth(160);
        // Choosing a module group only filters the rows already loaded for the group.
        connect(modGroups_, &QTreeWidget::currentItemChanged, this, [this] { filterModuleRights(); });
        mod_ = new RightsGrid(s_, page, u"ModRightsGrid"_s, u"sys_Authorize"_s, false, {{u"ModDesc"_s, u"模组"_s}});
        onlyGranted_ = new QCheckBox(u"仅显示已授权项"_s, page);
        onlyGranted_->setObjectName(u"OnlyGrantedCheck"_s);
        connect(onlyGranted_, &QCheckBox::toggled, this, [this] { filterModuleRights(); });
        // The module grid counts as partial only while "only granted" is ticked.
        mod_->partial = [this] { return onlyGranted_->isChecked(); };
        groupLabel_ = new QLabel(u"当前授权组别：未选择"_s, page);
        groupLabel_->setObjectName(u"CurrentGroupLabel"_s);
        modButtons_ = buttons(page, u"Mod"_s, true);
        auto* top = new QHBoxLayout;
        top->addWidget(groupLabel_);
        top->addWidget(onlyGranted_);
        top->addStretch();
        top->addLayout(modButtons_.layout);
        connect(mod_->grid, &DBGrid::currentRowChanged, this, [this] { runCommand(s_, [&] { openAccessUsers(mod_, u"Mod"_s); }); });
        auto* body = new QHBoxLayout;
        body->addWidget(modGroups_);
        body->addWidget(rightsPage(mod_, u"Mod"_s, modUsers_, u"请点击模块列表中的模块"_s, {{u"UserFullName"_s, u"用户"_s}}), 1);
        auto* layout = new QVBoxLayout(page);
        layout->addLayout(top);
        layout->addLayout(body, 1);
        return page;
    }

    // A rights grid and, beside it, the users with access to its chosen row.
    QWidget* rightsPage(RightsGrid* g, const QString& name, DataSet& users, const QString& prompt,
                        const std::vector<std::pair<QString, QString>>& columns)
    {
        auto* page = new QWidget(this);
        auto* heading = new QLabel(prompt, page);
        // openAccessUsers finds this label by the name kind + "UsersHeading", so the names given
        // here must be "Mod", "Loc" and "Dept".
        heading->setObjectName(name + u"UsersHeading"_s);
        auto* side = new QVBoxLayout;
        side->addWidget(heading);
        side->addWidget(usersGrid(page, name + u"UsersGrid"_s, users, columns));
        auto* layout = new QHBoxLayout(page);
        layout->addWidget(g->grid, 3);
        layout->addLayout(side, 1);
        return page;
    }

    struct Buttons {
        QHBoxLayout* layout;
        QPushButton *modify, *save, *cancel;
    };
    Buttons buttons(QWidget* parent, const QString& prefix, bool module)
    {
        // Only modify starts enabled; startEditing and stopEditing flip the three buttons.
        Buttons b{new QHBoxLayout, nullptr, nullptr, nullptr};
        // targets, the titles and the object names share one index, so the three lists must stay
        // in the same order.
        QPushButton** targets[] = {&b.modify, &b.save, &b.cancel};
        int i = 0;
        for (const QString& t : {u"修改"_s, u"保存"_s, u"取消"_s}) {
            auto* p = new QPushButton(t, parent);
            p->setObjectName(prefix + QStringList{u"Modify"_s, u"Save"_s, u"Cancel"_s}[i]);
            p->setEnabled(i == 0);
            b.layout->addWidget(p);
            *targets[i++] = p;
        }
        // `module` picks the module handler or the user rights handler for each button.
        connect(b.modify, &QPushButton::clicked, this, [this, module] { runCommand(s_, [&] { module ? ModModifyClick() : UserRightsModifyClick(); }); });
        connect(b.save, &QPushButton::clicked, this, [this, module] { runCommand(s_, [&] { module ? ModSaveClick() : UserRightsSaveClick(); }); });
        connect(b.cancel, &QPushButton::clicked, this, [this, module] { runCommand(s_, [&] { CancelRightsClick(module); }); });
        return b;
    }

    struct Entry {
        QString name, text;
        std::function<void()> run;
    };
    // A popup menu of `on`; `before` adjusts it each time it opens.
    void menu(QWidget* on, const std::vector<Entry>& entries, std::function<void(QMenu*)> before)
    {
        // The menu is a child of the widget it serves, and each entry runs through runCommand so
        // refusals are shown.
        auto* m = new QMenu(on);
        for (const Entry& e : entries) {
            QAction* a = m->addAction(e.text);
            a->setObjectName(e.name);
            connect(a, &QAction::triggered, this, [this, run = e.run] { runCommand(s_, run); });
        }
        on->setContextMenuPolicy(Qt::CustomContextMenu);
        // `before` runs each time, just before the menu pops up, so enabled and visible states
        // follow the current data.
        connect(on, &QWidget::customContextMenuRequested, this, [m, on, before](const QPoint& p) {
            before(m);
            m->popup(on->mapToGlobal(p));
        });
    }

    void buildMenus()
    {
        menu(userGrid_->view(),
             {{u"NewUser"_s, u"新增用户"_s, [this] { NewUserClick(); }},
              {u"EditUser"_s, u"修改用户"_s, [this] { EditUserClick(); }},
              {u"DeleteUser"_s, u"删除用户"_s, [this] { DeleteUserClick(); }},
              {u"ResetPassword"_s, u"重设密码"_s, [this] { ResetPasswordClick(); }},
              {u"RefreshUsers"_s, u" 刷  新"_s, [this] { refreshUsers(users_.isEmpty() ? 0 : users_[u"Sid"_s].asInt()); }}},
             [this](QMenu* m) {
                 // Entries 1 to 3 (edit, delete, reset password) need a current user; new and
                 // refresh stay enabled.
                 for (int i : {1, 2, 3})
                     m->actions()[i]->setEnabled(!users_.isEmpty());
             });
        menu(groups_,
             {{u"NewGroup"_s, u"新建组别"_s, [this] { NewGroupClick(); }},
              {u"DeleteGroup"_s, u"删除组别"_s, [this] { DeleteGroupClick(); }},
              {u"RenameGroup"_s, u"修改名称"_s, [this] { RenameGroupClick(); }},
              {u"RefreshGroups"_s, u" 刷  新"_s, [this] { loadGroups(currentGroup()); }}},
             [](QMenu*) {});
        // Rows for new keys and their removal are work for sys in diagnostic mode: otherwise
        // the rows exist through the automatic grants.
        auto diagnostic = [this](int upTo) {
            // The first upTo entries show only for sys in diagnostic mode. With 2, copy rights
            // stays visible in the module menu, while both entries of the location and department
            // menus are hidden.
            return [this, upTo](QMenu* m) {
                for (int i = 0; i < upTo; ++i)
                    m->actions()[i]->setVisible(s_.diagnosticMode && s_.isSysUser());
            };
        };
        menu(mod_->grid->view(),
             {{u"NewModRights"_s, u"新模块授权"_s, [this] { NewModRightsClick(); }},
              {u"RevokeModRights"_s, u" 撤销授权"_s, [this] { RevokeModRightsClick(); }},
              {u"CopyRights"_s, u" 复制授权"_s, [this] { CopyRightsClick(); }}},
             diagnostic(2));
        menu(loc_->grid->view(),
             {{u"NewLocRights"_s, u"新地点授权"_s, [this] { NewUserRightsClick(false); }},
              {u"RevokeLocRights"_s, u" 撤销地点"_s, [this] { RevokeUserRightsClick(false); }}},
             diagnostic(2));
        menu(dept_->grid->view(),
             {{u"NewDeptRights"_s, u"新部门授权"_s, [this] { NewUserRightsClick(true); }},
              {u"RevokeDeptRights"_s, u" 撤销部门"_s, [this] { RevokeUserRightsClick(true); }}},
             diagnostic(2));
    }

    // ---------------------------------------------------------------- state

    QString currentGroup() const
    {
        QTreeWidgetItem* i = groups_->currentItem();
        // The root "all users" item has no parent, so it yields an empty code.
        return i && i->parent() ? i->data(0, Qt::UserRole).toString() : QString();
    }
    QString groupLabel() const
    {
        QTreeWidgetItem* i = groups_->currentItem();
        // UserRole + 1 holds the group's description, set by loadGroups.
        return i && i->parent() ? currentGroup() + u"("_s + i->data(0, Qt::UserRole + 1).toString() + u")"_s : QString();
    }
    QString currentUser() { return users_.isEmpty() ? QString() : users_[u"UserCode"_s].asString(); }
    // This is read only where a current user exists: userChanged tests first, and
    // RevokeUserRightsClick refuses an empty user.
    QString userLabel() { return currentUser() + u"("_s + users_[u"CDesc"_s].asString() + u")"_s; }

    // A set of rights in edit mode refuses what would change its user or group.
    void guardRights()
    {
        // Module editing is tested first; each refusal first switches to the page with the unsaved
        // changes.
        if (mod_->editing) {
            pages_->setCurrentIndex(1);
            refuse(s_, u"模块授权修改中,请先保存.."_s);
        }
        if (loc_->editing) {
            pages_->setCurrentIndex(0);
            refuse(s_, u"地点部门授权修改中,请先保存.."_s);
        }
    }

    void loadGroups(const QString& select)
    {
        // Signals are blocked so clearing and refilling the tree does not fire groupChanged for
        // each step; it is called once explicitly at the end.
        QSignalBlocker block(groups_);
        groups_->clear();
        auto* root = new QTreeWidgetItem(groups_, QStringList{u"全部用户"_s});
        QTreeWidgetItem* chosen = root;
        Result r = s_.db.run(u"Select GrpCode::text,CDesc from sys_UserGrp order by GrpCode"_s);
        for (int i = 0; i < r.rows(); ++i) {
            auto* item = new QTreeWidgetItem(root, QStringList{r.text(i, 0) + u" ("_s + r.text(i, 1) + u")"_s});
            item->setData(0, Qt::UserRole, r.text(i, 0));
            item->setData(0, Qt::UserRole + 1, r.text(i, 1));
            // The match ignores case; an unmatched or empty code leaves the root chosen.
            if (r.text(i, 0).compare(select, Qt::CaseInsensitive) == 0)
                chosen = item;
        }
        root->setExpanded(true);
        groups_->setCurrentItem(chosen);
        groupChanged();
    }

    void loadModuleGroups()
    {
        modGroups_->clear();
        auto* root = new QTreeWidgetItem(modGroups_, QStringList{u"全部模组"_s});
        // Only module groups with a module inside AuthModFilter are listed, in GrpSn order. Each
        // item keeps its trimmed group code as data for filterModuleRights.
        Result r = s_.db.run(u"Select Distinct B.GrpDesc as NodeStr,A.GrpCode as StateIndex,B.GrpSn from sys_ModList A join sys_ModGroup B "
                             "On A.GrpCode=B.GrpCode"_s
                             + s_.AuthModFilter + u" Order by B.GrpSn,A.GrpCode"_s);
        for (int i = 0; i < r.rows(); ++i)
            (new QTreeWidgetItem(root, QStringList{r.text(i, 0)}))->setData(0, Qt::UserRole, r.text(i, 1).trimmed());
        root->setExpanded(true);
        // Selecting the root fires filterModuleRights; at construction the module grid is not open
        // yet, so it returns without filtering.
        modGroups_->setCurrentItem(root);
    }

    void groupChanged()
    {
        const QString g = currentGroup();
        if (g.isEmpty())
            users_.clearFilter();
        else
            users_.setFilter([g, f = users_.findField(u"GrpCode"_s)](const DataSet& d, int phys) {
                return d.physValue(phys, f).toString().trimmed().compare(g, Qt::CaseInsensitive) == 0;
            });
        // After moving to the first matching user, userChanged restarts the timer, which is also
        // how a group change reaches the module rights.
        users_.first();
        groupLabel_->setText(u"当前授权组别："_s + (g.isEmpty() ? u"未选择"_s : groupLabel()));
        userChanged();
    }

    void userChanged()
    {
        userLabel_->setText(u"当前授权用户："_s + (users_.isEmpty() ? u"未选择"_s : userLabel()));
        timer_->start();
    }

    void refreshUsers(int sid)
    {
        users_.requery();
        // When sid is 0 or no longer in the list, the first row is chosen instead.
        if (sid == 0 || !users_.locate(u"Sid"_s, sid))
            users_.first();
        userChanged();
    }

    void openRights()
    {
        // A grid in edit mode is not reread, so its unsaved changes survive a change of selection.
        if (!mod_->editing)
            openModRights();
        if (!loc_->editing)
            openUserRights();
    }

    void openModRights()
    {
        const QString g = currentGroup();
        // With the root selected no group applies, and the module grid is closed.
        if (g.isEmpty()) {
            mod_->ds.close();
            return;
        }
        // The rows are ordered by module group, module type and serial number, then by module
        // code.
        mod_->ds.open(s_.db, u"Select A.Sid,A.ModCode,B.CDesc as ModDesc,B.GrpCode,A.Acs,A.Ins,A.Chg,A.Del,A.Prn,A.App,A.Chk,A.Prc,A.Other,A.Ful "
                             "from Sys_Authorize A join sys_ModList B on A.ModCode=B.ModCode "_s
                                 + s_.AuthModFilter + u" and A.UserGrp=? order by B.GrpCode,B.ModType,B.uModSn,A.ModCode"_s,
                      {g});
        filterModuleRights();
    }

    void openUserRights()
    {
        const QString u = currentUser();
        // With no current user both grids are closed.
        for (RightsGrid* g : {loc_, dept_})
            if (u.isEmpty())
                g->ds.close();
        if (u.isEmpty())
            return;
        // The left joins keep rights rows whose location or department no longer exists; they show
        // with an empty name.
        loc_->ds.open(s_.db, u"Select A.Sid,A.LocCode,RTrim(B.CDesc) as locName,A.Acs,A.Chg,A.Ins,A.Prn,A.Del,A.App,A.Chk,A.Prc,A.Other,A.Ful "
                             "from sys_AuthorizeLoc A left join Mf_Loc B on A.locCode=B.locCode where A.userCode=? Order by A.locCode"_s,
                      {u});
        dept_->ds.open(s_.db, u"Select A.Sid,A.DeptCode,RTrim(B.Name) as deptName,A.Acs,A.Chg,A.Ins,A.Prn,A.Del,A.App,A.Chk,A.Prc,A.Other,A.Ful "
                              "from sys_AuthorizeDept A left join zlDept B on A.DeptCode=B.Code where A.userCode=? Order by A.DeptCode"_s,
                       {u});
        filterUserRights();
        for (RightsGrid* g : {loc_, dept_})
            if (showRights_[0]->isChecked())
                openAccessUsers(g, g == loc_ ? u"Loc"_s : u"Dept"_s);
    }

    void filterUserRights()
    {
        for (RightsGrid* g : {loc_, dept_})
            if (g->ds.active()) {
                if (showRights_[0]->isChecked())
                    g->ds.clearFilter();
                else
                    g->ds.setFilterText(showRights_[1]->isChecked() ? u"([Acs] = true)"_s : u"([Acs] = false)"_s);
                openAccessUsers(g, g == loc_ ? u"Loc"_s : u"Dept"_s);
            }
    }

    void filterModuleRights()
    {
        QStringList parts;
        QTreeWidgetItem* i = modGroups_->currentItem();
        // With a module group chosen and "only granted" ticked the text becomes ([GrpCode] =
        // <quoted code>) and ([Acs] = true); with the root and no tick the filter is cleared.
        if (i && i->parent())
            parts << u"([GrpCode] = "_s + sql::quoted(i->data(0, Qt::UserRole).toString()) + u")"_s;
        if (onlyGranted_->isChecked())
            parts << u"([Acs] = true)"_s;
        // While the grid is closed nothing is applied; openModRights calls this again once the
        // rows are open.
        if (!mod_->ds.active())
            return;
        parts.isEmpty() ? mod_->ds.clearFilter() : mod_->ds.setFilterText(parts.join(u" and "_s));
        openAccessUsers(mod_, u"Mod"_s);
    }

    // The users who may open the chosen module, or work at the chosen location or for the
    // chosen department.
    void openAccessUsers(RightsGrid* g, const QString& kind)
    {
        // `kind` picks the side list: "Mod", "Loc", or anything else for departments.
        DataSet& users = kind == u"Mod"_s ? modUsers_ : kind == u"Loc"_s ? locUsers_ : deptUsers_;
        auto* heading = findChild<QLabel*>(kind + u"UsersHeading"_s);
        // With no row chosen, the side list is closed and its heading goes back to the prompt.
        if (!g->ds.active() || g->ds.isEmpty()) {
            users.close();
            heading->setText(kind == u"Mod"_s ? u"请点击模块列表中的模块"_s
                             : kind == u"Loc"_s ? u"请点击地点列表中的地点"_s
                                                : u"请点击部门列表中的部门"_s);
            return;
        }
        if (kind == u"Mod"_s) {
            // Module access comes through the user's group, and only rows with access set count;
            // distinct removes repeats.
            users.open(s_.db, u"Select distinct A.UserCode,A.UserCode||'('||A.CDesc||')' as UserFullName from sys_User A join sys_UserGrp B "
                              "on A.GrpCode=B.GrpCode join sys_Authorize C on B.GrpCode=C.UserGrp and C.Acs=1 and C.ModCode=? Order By A.UserCode"_s,
                       {g->ds[u"ModCode"_s].asInt()});
            heading->setText(g->ds[u"ModDesc"_s].asString() + u"  已授权的用户"_s);
            return;
        }
        const bool loc = kind == u"Loc"_s;
        const QString key = g->ds[loc ? u"LocCode"_s : u"DeptCode"_s].asString();
        // Location and department access are per user, and again only rows with access set are
        // listed.
        users.open(s_.db, u"Select A.UserCode,A.CDesc,B.CDesc GrpName from sys_user A left join sys_UserGrp B on A.GrpCode=B.GrpCode "
                          "where UserCode in(Select UserCode from "_s
                              + (loc ? u"sys_AuthorizeLoc where acs=1 and LocCode=?"_s : u"sys_AuthorizeDept where acs=1 and deptCode=?"_s)
                              + u") Order by A.UserCode"_s,
                   {key});
        heading->setText(key + u"("_s + g->ds[loc ? u"locName"_s : u"deptName"_s].asString() + u")已授权的用户"_s);
    }

    // Editing reads the rights afresh; the lock is given back if that fails.
    void startEditing(bool module)
    {
        const QString key = module ? editGroup_ : editUser_;
        // If the reread fails the lock is given back and the error passes on, so no lock is left
        // held without the page being in edit mode.
        try {
            module ? openModRights() : openUserRights();
        } catch (...) {
            ReleaseModLock(s_, 0, key, module ? 4 : 6, false, false);
            throw;
        }
        for (RightsGrid* g : module ? std::vector<RightsGrid*>{mod_} : std::vector<RightsGrid*>{loc_, dept_})
            g->setEditing(true);
        Buttons& b = module ? modButtons_ : userButtons_;
        b.modify->setEnabled(false);
        b.save->setEnabled(true);
        b.cancel->setEnabled(true);
    }

    void stopEditing(bool module)
    {
        const QString key = module ? editGroup_ : editUser_;
        for (RightsGrid* g : module ? std::vector<RightsGrid*>{mod_} : std::vector<RightsGrid*>{loc_, dept_}) {
            // Unsaved changes are dropped before the lock is given back and the rows are read
            // again.
            g->ds.cancelUpdates();
            g->setEditing(false);
        }
        Buttons& b = module ? modButtons_ : userButtons_;
        b.modify->setEnabled(true);
        b.save->setEnabled(false);
        b.cancel->setEnabled(false);
        ReleaseModLock(s_, 0, key, module ? 4 : 6, false, false);
        module ? openModRights() : openUserRights();
    }

    Session& s_;
    QTreeWidget *groups_, *modGroups_;
    QTabWidget *pages_, *userRightsPages_;
    // users_ is loaded once and filtered in memory by group; refreshUsers requeries it. The other
    // three are the side lists of users with access.
    DataSet users_, modUsers_, locUsers_, deptUsers_;
    DBGrid* userGrid_;
    RightsGrid *mod_, *loc_, *dept_;
    QLabel *userLabel_, *groupLabel_;
    QList<QRadioButton*> showRights_; // 全部, 已授权, 未授权
    QCheckBox* onlyGranted_;
    // They are empty until buildUserPage and buildModulePage fill them.
    Buttons modButtons_{}, userButtons_{};
    QTimer* timer_;
    // These are the group and the user whose lock 4 and lock 6 are held during editing.
    QString editGroup_, editUser_;
};
// Names TfrmUsers for module 100120, the same number as kUsers.
KV_MODULE(100120, TfrmUsers);

} // namespace
} // namespace kv
