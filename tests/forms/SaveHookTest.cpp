// A concrete edit window's own writes inside the save's transaction stand or fall with the
// document: a refusal there leaves nothing of the save behind.
#include "core/Errors.h"
#include "forms/ModuleKit.h"
#include "support/TestDb.h"

using namespace kv;

namespace {

// Module code registered in SetUp and removed in TearDown. WindowRegistry is reached through
// instance(), so without the removal the entry would outlive this test.
constexpr int kMod = 100926;

class TfrmHookE : public TEditBaseForm {
public:
    TfrmHookE(Session& s, int code) : TEditBaseForm(s, code)
    {
        header().field(u"CurCode"_s, u"货币代码："_s).at(0, 0).field(u"CurRate"_s, u"汇率："_s).at(0, 1);
    }

protected:
    // Another row changes with the document; a rate of 0 is refused after both were written.
    void EditSaveInTransaction() override
    {
        // The write to another row comes first, so the refusal below has to undo a change already
        // made in the transaction, not only the document's own.
        session().db.exec(u"update Mf_Cur set Remark = 'changed with USD' where CurCode = 'RMB'"_s);
        if (EditBaseDataSet[u"CurRate"_s].asFloat() == 0)
            refuse(u"汇率不可为零.."_s);
    }
};

class SaveHookTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Nothing is inserted once the base setup has skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Registers module kMod on table Mf_Cur with full rights for Admins, and adds a USD row at
        // rate 7 for the window to open.
        db.exec(u"insert into sys_ModList(ModCode, CDesc, GrpCode, TblName, KeyFldName, DocFldName) values (?, '货币', '2', 'Mf_Cur', 'CurCode', 'CurCode')"_s,
                {kMod});
        db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg) values ('Admins', ?, true, true, true)"_s, {kMod});
        db.exec(u"insert into Mf_Cur(CurCode, CDesc, CurRate) values ('USD', '美元', 7)"_s);
        registerWindow<TfrmHookE>(kMod);
    }
    void TearDown() override
    {
        WindowRegistry::instance().remove(kMod);
        SessionTest::TearDown();
    }
};

} // namespace

TEST_F(SaveHookTest, TheWindowsOwnWritesStandOrFallWithTheSave)
{
    const int usd = scalar(u"select Sid from Mf_Cur where CurCode = 'USD'"_s).toInt();
    auto rmbRemark = [&] { return scalar(u"select coalesce(Remark, '') from Mf_Cur where CurCode = 'RMB'"_s).toString(); };
    bool ran = false;
    // Runs while the edit window is open modally, and the value returned is taken as that window's
    // result.
    prompter.answerModal([&](QObject* o) {
        auto& e = *static_cast<TEditBaseForm*>(o);
        ran = true;
        e.EditModify->click();
        e.EditBaseDataSet[u"CurRate"_s] = 0;
        e.EditSave->click();
        EXPECT_EQ(prompter.lastText(), u"汇率不可为零.."_s);
        EXPECT_FALSE(e.SavedOk);
        EXPECT_TRUE(e.IsEditing);
        // After the refusal no transaction is left open, USD keeps rate 7 and has no CrBy stamp,
        // and the RMB remark written by the hook is gone as well.
        EXPECT_FALSE(session->db.inTransaction());
        EXPECT_DOUBLE_EQ(scalar(u"select CurRate from Mf_Cur where Sid = ?"_s, {usd}).toDouble(), 7);
        EXPECT_EQ(scalar(u"select CrBy from Mf_Cur where Sid = ?"_s, {usd}).toString(), QString());
        EXPECT_EQ(rmbRemark(), QString());
        // The same save, put right, writes both.
        e.EditBaseDataSet[u"CurRate"_s] = 7.5;
        e.EditSave->click();
        EXPECT_TRUE(e.SavedOk);
        return int(QDialog::Accepted);
    });
    runCommand(*session, [&] { OpenEditForm(*session, kMod, usd, false, false); });
    EXPECT_TRUE(ran);
    EXPECT_DOUBLE_EQ(scalar(u"select CurRate from Mf_Cur where Sid = ?"_s, {usd}).toDouble(), 7.5);
    EXPECT_EQ(rmbRemark(), u"changed with USD"_s);
}
