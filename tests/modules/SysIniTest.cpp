// System initialisation: the documents it would delete by level, who may run it and with which
// password, the backup it writes first, the refusal while another client is logged on, and a
// round trip: backed up, initialised, restored, and the data is back.
#include "core/Backup.h"
#include "core/Errors.h"
#include "forms/DBGrid.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"
#include "support/TestDb.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using namespace kv;

namespace {

struct ClosingUi : UiHooks {
    int closed = 0;
    void closeMainWindow() override { ++closed; }
};

class SysIniTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The master tables (locations among them) come with the catalogue.
        // The order modules and the order query of this test stand in for the catalogue's; the job
        // orders' table stands in for a module without numbering, so the catalogue's job module goes too.
        dropCatalogueModules({300110, 300120, 300145, 400150, 500120, 500130, 500140});
        db.exec(u"insert into sys_ModList(ModCode, CDesc, GrpCode, ModType, TblName) values "
                "(300110, '客户订单', '3', false, 'Sal_CusOrdMain'), "
                "(500120, '采购订单', '5', false, 'Pln_JobMain'), (300145, '订单查询', '3', true, 'Sal_CusOrdMain')"_s);
        db.exec(u"insert into sys_docNum(ModCode, CDesc) values (300110, '客户订单')"_s);
        db.exec(u"insert into Mf_Loc(LocCode, CDesc) values ('W01', '原料仓')"_s);
        db.exec(u"insert into Sal_CusOrdMain(docNum, docStatus) values ('SO001', 1), ('SO002', 9)"_s);
        db.exec(u"insert into Pln_JobMain(docNum, docStatus) values ('PO001', 9)"_s);
        session->SysLogPassword = u"946"_s;
        buildRightsFragments(*session);
        session->ui = &ui;
        QDir(backups()).removeRecursively();
    }
    void TearDown() override
    {
        QDir(backups()).removeRecursively();
        SessionTest::TearDown();
    }
    static QString backups() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/backup"_s; }
    static QStringList backupFiles() { return QDir(backups()).entryList({u"*.dump"_s}, QDir::Files); }
    // Opens the dialog as the navigation tree does; `drive` works it.
    void open(std::function<void(QDialog&)> drive)
    {
        bool ran = false;
        prompter.answerModal([&](QObject* o) {
            ran = true;
            auto& d = *static_cast<QDialog*>(o);
            drive(d);
            return d.result();
        });
        runCommand(*session, [&] { openModule(*session, 100150, u"系统初始化"_s); });
        EXPECT_TRUE(ran) << prompter.lastText().toStdString();
    }
    template <class T = QWidget>
    static T* part(QDialog& d, const QString& name)
    {
        T* p = d.findChild<T*>(name);
        EXPECT_TRUE(p) << name.toStdString();
        return p;
    }
    static QStringList listed(QDialog& d)
    {
        DataSet& ds = *part<DBGrid>(d, u"FileList"_s)->dataSet();
        QStringList out;
        for (int i = 0; i < ds.recordCount(); ++i)
            out << ds.rowValue(i, ds.findField(u"ModCode"_s)).toString();
        return out;
    }
    static void run(QDialog& d, int level, const QString& password, bool onlyInvalid = false)
    {
        part<QRadioButton>(d, u"Level%1"_s.arg(level))->setChecked(true);
        part<QCheckBox>(d, u"OnlyInvalid"_s)->setChecked(onlyInvalid);
        part<QLineEdit>(d, u"PasswordEdit"_s)->setText(password);
        part<QPushButton>(d, u"OkButton"_s)->click();
    }
    int documents() { return scalar(u"select (select count(*) from Sal_CusOrdMain) + (select count(*) from Pln_JobMain)"_s).toInt(); }

    ClosingUi ui;
};

} // namespace

TEST_F(SysIniTest, TheListFollowsTheLevel)
{
    // The catalogue's document modules with a table, from the groups after the system's (and
    // the master data's), optionally only those with a numbering record: read from the
    // catalogue, which grows with every area.
    auto catalogue = [&](int afterGroup, bool numbered) {
        QStringList out;
        Result r = db.run(u"select A.ModCode from sys_ModList A where not A.ModType and A.GrpCode ~ '^[0-9]+$' and A.GrpCode::int > ? "
                          "and btrim(coalesce(A.TblName, '')) <> '' and (not ? or exists (select 1 from sys_docNum B where B.ModCode = A.ModCode)) "
                          "order by A.GrpCode, A.ModCode"_s,
                          {afterGroup, numbered});
        for (int i = 0; i < r.rows(); ++i)
            out << r.text(i, 0);
        return out;
    };
    open([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"系统初始化"_s);
        EXPECT_FALSE(part<QPushButton>(d, u"OkButton"_s)->isEnabled());
        part<QRadioButton>(d, u"Level0"_s)->setChecked(true);
        // Master data too (the contacts query, a query module, is not listed).
        const QStringList all = listed(d);
        EXPECT_EQ(all, catalogue(1, false));
        EXPECT_TRUE(all.contains(u"200240"_s) && all.contains(u"300110"_s) && all.contains(u"500120"_s));
        EXPECT_FALSE(all.contains(u"2001905"_s));
        EXPECT_TRUE(part<QPushButton>(d, u"OkButton"_s)->isEnabled());
        part<QRadioButton>(d, u"Level1"_s)->setChecked(true);
        const QStringList business = listed(d);
        EXPECT_EQ(business, catalogue(2, false));
        EXPECT_TRUE(business.contains(u"300110"_s) && business.contains(u"500120"_s) && !business.contains(u"200240"_s));
        part<QCheckBox>(d, u"OnlyInvalid"_s)->setChecked(true);
        EXPECT_EQ(listed(d), catalogue(2, true)); // modules with a numbering record
        EXPECT_FALSE(listed(d).contains(u"500120"_s));
        d.reject();
    });
}

TEST_F(SysIniTest, OnlySysWithHisPassword)
{
    struct Case {
        const char *user, *password;
        QString message;
    } cases[] = {
        {"boss", "946", u"此操作仅内置管理员sys可用.."_s},
        {"sys", "  ", u"请输入系统管理员密码.."_s},
        {"sys", "947", u"密码无效.."_s},
        {"sys", "946 ", u"密码无效.."_s},
    };
    db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('boss', '老板', 'Admins')"_s);
    open([&](QDialog& d) {
        for (const Case& c : cases) {
            session->SysLogUserCode = QString::fromUtf8(c.user);
            run(d, 1, QString::fromUtf8(c.password));
            EXPECT_EQ(prompter.lastText(), c.message) << c.user << c.password;
        }
        d.reject();
    });
    EXPECT_EQ(documents(), 3);
    EXPECT_TRUE(backupFiles().isEmpty());
}

TEST_F(SysIniTest, RefusedWhileAnotherClientIsLoggedOn)
{
    auto other = connect();
    other->exec(u"insert into sys_onlineuser(Spid, UserCode, appStartTime) values (pg_backend_pid(), 'u01', "_s + Session::appStartTimeSql()
                + u")"_s);
    open([&](QDialog& d) {
        prompter.answer(Answer::Yes);
        run(d, 1, u"946"_s);
        EXPECT_EQ(prompter.lastText(), u"有其他用户登录本系统，操作被终止.."_s);
        EXPECT_EQ(d.result(), 0);
        d.reject();
    });
    EXPECT_EQ(documents(), 3);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(scalar(u"select count(*) from Sys_EventLog where EvtCode = 'ini'"_s).toInt(), 0);
    EXPECT_EQ(ui.closed, 0);
}

TEST_F(SysIniTest, OnlyInvalidatedDocumentsOfModulesWithANumberingRecord)
{
    open([&](QDialog& d) {
        prompter.answer(Answer::No);
        run(d, 1, u"946"_s, true);
        EXPECT_EQ(documents(), 3); // declined
        prompter.answer(Answer::Yes);
        part<QPushButton>(d, u"OkButton"_s)->click();
        EXPECT_EQ(prompter.lastText(), u"初始化成功，系统需要重新启动.."_s);
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
    });
    EXPECT_EQ(scalar(u"select string_agg(docNum, ',' order by docNum) from Sal_CusOrdMain"_s).toString(), u"SO001"_s);
    EXPECT_EQ(scalar(u"select count(*) from Pln_JobMain"_s).toInt(), 1);
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'ini'"_s).toString(), u"1级---除基本资料外,删除所有文件"_s);
    EXPECT_EQ(ui.closed, 1); // the program ends
}

TEST_F(SysIniTest, BackedUpInitialisedRestoredAndTheDataIsBack)
{
    QString asked;
    open([&](QDialog& d) {
        prompter.answer(Answer::Yes);
        run(d, 0, u"946"_s);
        for (const QString& t : prompter.texts())
            if (t.startsWith(u"确实要进行0级初始化吗？"_s))
                asked = t;
    });
    ASSERT_EQ(backupFiles().size(), 1);
    const QString file = QDir(backups()).filePath(backupFiles().first());
    // The confirmation names the copy.
    EXPECT_EQ(asked, u"确实要进行0级初始化吗？\r\n初始化前的数据已备份到："_s + file);
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(dbName + u"_"_s));
    EXPECT_EQ(documents(), 0);
    EXPECT_EQ(scalar(u"select count(*) from Mf_Loc"_s).toInt(), 0);
    // The system's own tables stay.
    EXPECT_GT(scalar(u"select count(*) from sys_ModList"_s).toInt(), 0);

    restoreDatabase(params, file);
    EXPECT_EQ(documents(), 3);
    EXPECT_EQ(scalar(u"select LocCode::text from Mf_Loc"_s).toString(), u"W01"_s);
    // A restore that cannot be read leaves the database as it was.
    kvtest::TempDir dir;
    dir.write(u"broken.dump"_s, QByteArray("PGDMP not really"));
    EXPECT_THROW(restoreDatabase(params, dir.file(u"broken.dump"_s)), Error);
    EXPECT_EQ(documents(), 3);
}

TEST_F(SysIniTest, APurgeThatFailsMidwayDeletesNothing)
{
    // The second table of the list refuses its delete, as a row something else still needs would.
    db.exec(u"create function kvtest_fail() returns trigger language plpgsql as $$ begin raise exception 'injected failure'; end $$"_s);
    db.exec(u"create trigger kvtest_fail before delete on Pln_JobMain for each row execute function kvtest_fail()"_s);
    open([&](QDialog& d) {
        prompter.answer(Answer::Yes);
        run(d, 1, u"946"_s);
        EXPECT_TRUE(prompter.lastText().contains(u"injected failure"_s)) << prompter.lastText().toStdString();
        EXPECT_FALSE(prompter.saw(u"初始化成功，系统需要重新启动.."_s));
        d.reject();
    });
    EXPECT_EQ(documents(), 3);
    EXPECT_EQ(scalar(u"select count(*) from Sys_EventLog where EvtCode = 'ini'"_s).toInt(), 0);
    EXPECT_FALSE(db.inTransaction());
}
