// Trading partners (module 200190) and the contacts query (2001905): a new partner's
// defaults, the save checks with their texts, the certified-vendor rule, contact rows, the
// kind filter of the list, and the delete guard that looks through every document module's
// partner column.
#include "MasterDataFixture.h"

using namespace kv;

namespace {

// Module code of the trading partners; it opens the list and is the ModCode that the final
// event-log count filters on.
constexpr int kPartners = 200190;

// Each test starts from four partners, one per kind: C001 is only a customer, V001 a certified
// vendor, S001 a certified subcontractor, and M001 a certified customer and vendor. The
// kind-filter counts and the duplicate checks below depend on these exact rows.
class PartnersTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        // When the base fixture skipped or failed, there is no usable database, so the inserts are
        // not attempted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // N30 is the payment term the new partner picks later; its code is read back from MF_Unit
        // as text.
        db.exec(u"insert into Mf_PayTerm(PTCode, CDesc, PayDays) values ('N30', '月结30天', 30), ('COD', '货到付款', 0)"_s);
        db.exec(u"insert into Mf_Cur(CurCode, CDesc, CurRate) values ('USD', '美元', 7.1)"_s);
        // All four are saved with status 0 and docStatus 1 and no document number; their names and
        // codes are what the later duplicate checks collide with.
        db.exec(u"insert into MF_Unit(UnitCode, SimpCode, CDesc, Status, IsCus, IsVen, IsSubCont, IsCertVen, Cur, docStatus) values "
                "('C001', 'HH', '华辉电子', 0, true, false, false, false, 'RMB', 1), "
                "('V001', 'SY', '塑源塑胶', 0, false, true, false, true, 'RMB', 1), "
                "('S001', 'HF', '宏丰电镀', 0, false, false, true, true, 'RMB', 1), "
                "('M001', 'CL', '创联科技', 0, true, true, false, true, 'RMB', 1)"_s);
    }
    // Appends a contact row, fills it in and posts it, and posting is where the row is checked. A
    // null name leaves the Name field untouched, so the row reaches the empty-name check.
    static void addContact(TEditBaseForm& e, const QString& name, int solute)
    {
        e.BaseEditItemDataSet.append();
        if (!name.isNull())
            e.BaseEditItemDataSet[u"Name"_s] = name;
        e.BaseEditItemDataSet[u"Solute"_s] = solute;
        e.BaseEditItemDataSet.post();
    }
};

} // namespace

// The save checks come in a fixed order (code, name, status, duplicate name, duplicate code). Each
// save returns the first failing text, so fixing one field at a time exposes the next check.
TEST_F(PartnersTest, ANewPartnerIsACustomerInTheHomeCurrencyAndPassesItsChecksInOrder)
{
    openList(kPartners);
    // A null key opens the edit window on a new record rather than an existing partner.
    EXPECT_TRUE(openEdit(u"UnitCode"_s, QString(), [&](TEditBaseForm& e) {
        DataSet& d = e.EditBaseDataSet;
        EXPECT_EQ(d.value(u"Status"_s).toInt(), 0);
        // toInt() of a null value would also give 0, so a null Status is ruled out separately.
        EXPECT_FALSE(d.value(u"Status"_s).isNull());
        EXPECT_TRUE(d.value(u"IsCus"_s).toBool());
        EXPECT_FALSE(d.value(u"IsVen"_s).toBool());
        EXPECT_FALSE(d.value(u"IsSubCont"_s).toBool());
        EXPECT_FALSE(d.value(u"IsCertVen"_s).toBool());
        EXPECT_EQ(d.value(u"Cur"_s).toString(), u"RMB"_s);
        // The currency combo shows the code, then "-)", then the description.
        EXPECT_EQ(qobject_cast<QComboBox*>(e.control(u"Cur"_s))->currentText(), u"RMB-)人民币"_s);
        // The payment term is what the user picks first.
        EXPECT_EQ(e.focusWidget(), e.control(u"PayTerm"_s));

        // save() returns the refusal text, or a null string when the record was saved.
        EXPECT_EQ(save(e), u"单位代码不可以为空"_s);
        type(e, u"UnitCode"_s, u"C002"_s);
        EXPECT_EQ(save(e), u"单位名称不可以为空"_s);
        // The name is typed with spaces around it and still collides with C001's name, so the
        // comparison ignores the padding.
        type(e, u"CDesc"_s, u" 华辉电子 "_s);
        // Status is cleared straight in the dataset to reach the status check, which otherwise
        // never fires because a new partner defaults to 0.
        d[u"Status"_s] = QVariant();
        EXPECT_EQ(save(e), u"请选择交易状态"_s);
        choose(e, u"Status"_s, u"0"_s);
        EXPECT_EQ(save(e), u"已经有名称为'华辉电子'的单位，不可以重复.."_s);
        type(e, u"CDesc"_s, u"宏达通讯"_s);
        // " c001 " collides with C001, so the code is trimmed and compared without case; the
        // message quotes it as 'c001'.
        type(e, u"UnitCode"_s, u" c001 "_s);
        EXPECT_EQ(save(e), u"已经有单位代码为'c001'的记录,不可以重复.."_s);
        // Two partners may share a short code.
        type(e, u"UnitCode"_s, u"C002"_s);
        // HH is already C001's short code; the save at the end still succeeds.
        type(e, u"SimpCode"_s, u"HH"_s);
        choose(e, u"PayTerm"_s, u"N30"_s);
        choose(e, u"Cur"_s, u"USD"_s);
        EXPECT_EQ(save(e), QString());
        // Once the partner is saved, its code can no longer be edited.
        EXPECT_TRUE(readOnly(e, u"UnitCode"_s));
    }));
    // PayTerm and Cur are cast to text so that text() reads them as plain strings.
    Result r = db.run(u"select CDesc, SimpCode, PayTerm::text, Cur::text, IsCus, Status, docNum, docStatus from MF_Unit where UnitCode = 'C002'"_s);
    ASSERT_EQ(r.rows(), 1);
    EXPECT_EQ(r.text(0, 0), u"宏达通讯"_s);
    EXPECT_EQ(r.text(0, 1), u"HH"_s);
    EXPECT_EQ(r.text(0, 2), u"N30"_s);
    EXPECT_EQ(r.text(0, 3), u"USD"_s);
    EXPECT_TRUE(r.value(0, 4).toBool());
    EXPECT_EQ(r.value(0, 5).toInt(), 0);
    // The saved partner receives the first partner number, DW00001, and docStatus 1.
    EXPECT_EQ(r.text(0, 6), u"DW00001"_s);
    EXPECT_EQ(r.value(0, 7).toInt(), 1);
}

// When an existing partner is renamed, the duplicate-name check still runs and quotes the clashing
// name.
TEST_F(PartnersTest, RenamingAPartnerToAnotherOnesNameIsRefusedQuotingTheName)
{
    openList(kPartners);
    EXPECT_TRUE(openEdit(u"UnitCode"_s, u"V001"_s, [&](TEditBaseForm& e) {
        EXPECT_TRUE(readOnly(e, u"UnitCode"_s));
        e.EditModify->click();
        // If editing did not start, the last prompt is printed to explain why.
        ASSERT_TRUE(e.IsEditing) << prompter.lastText().toStdString();
        EXPECT_TRUE(readOnly(e, u"UnitCode"_s));
        type(e, u"CDesc"_s, u"宏丰电镀"_s);
        EXPECT_EQ(save(e), u"已经有名称为'宏丰电镀'的单位，不可以重复.."_s);
        type(e, u"CDesc"_s, u"塑源塑胶原料"_s);
        // A name that no other partner uses saves normally.
        EXPECT_EQ(save(e), QString());
    }));
    EXPECT_EQ(count(u"MF_Unit"_s, u"CDesc = '塑源塑胶原料'"_s), 1);
}

// The certified flag survives a save only while the partner is a vendor or a subcontractor.
TEST_F(PartnersTest, OnlyVendorsAndSubcontractorsStayCertified)
{
    openList(kPartners);
    // A certified vendor that is no longer a vendor (and no subcontractor) loses it.
    EXPECT_TRUE(openEdit(u"UnitCode"_s, u"V001"_s, [&](TEditBaseForm& e) {
        e.EditModify->click();
        // V001 becomes a customer only, so the save clears IsCertVen in the open dataset as well
        // as in the table.
        tick(e, u"IsVen"_s, false);
        tick(e, u"IsCus"_s, true);
        EXPECT_EQ(save(e), QString());
        EXPECT_FALSE(e.EditBaseDataSet.value(u"IsCertVen"_s).toBool());
    }));
    EXPECT_FALSE(scalar(u"select IsCertVen from MF_Unit where UnitCode = 'V001'"_s).toBool());
    // A subcontractor keeps it; a customer cannot be given it.
    EXPECT_TRUE(scalar(u"select IsCertVen from MF_Unit where UnitCode = 'S001'"_s).toBool());
    EXPECT_TRUE(openEdit(u"UnitCode"_s, u"C001"_s, [&](TEditBaseForm& e) {
        e.EditModify->click();
        tick(e, u"IsCertVen"_s, true);
        EXPECT_EQ(save(e), QString());
    }));
    EXPECT_FALSE(scalar(u"select IsCertVen from MF_Unit where UnitCode = 'C001'"_s).toBool());
    EXPECT_TRUE(openEdit(u"UnitCode"_s, u"S001"_s, [&](TEditBaseForm& e) {
        e.EditModify->click();
        // S001 is saved with an unrelated change to show that a subcontractor keeps the flag.
        type(e, u"Contact"_s, u"钟永康"_s);
        EXPECT_EQ(save(e), QString());
    }));
    EXPECT_TRUE(scalar(u"select IsCertVen from MF_Unit where UnitCode = 'S001'"_s).toBool());
}

TEST_F(PartnersTest, ContactRowsNeedANameAndKeepTheirOrder)
{
    openList(kPartners);
    EXPECT_TRUE(openEdit(u"UnitCode"_s, u"C001"_s, [&](TEditBaseForm& e) {
        e.EditModify->click();
        // The first contact has form of address 3, which is later shown as 经理; it is stored as Sn
        // 1.
        addContact(e, u"林国栋"_s, 3);
        prompter.clear();
        // Posting a contact without a name is refused with this prompt, and the row stays open.
        runCommand(*session, [&] { addContact(e, QString(), 0); });
        EXPECT_EQ(prompter.lastText(), u"请输入业务联络人姓名或删除空行.."_s);
        // A name of blanks only is refused in the same way when the same open row is posted again.
        e.BaseEditItemDataSet[u"Name"_s] = u"  "_s;
        prompter.clear();
        runCommand(*session, [&] { e.BaseEditItemDataSet.post(); });
        EXPECT_EQ(prompter.lastText(), u"请输入业务联络人姓名或删除空行.."_s);
        // The same row, once completed, is stored as the second contact.
        e.BaseEditItemDataSet[u"Name"_s] = u"黄小玲"_s;
        e.BaseEditItemDataSet[u"Post"_s] = u"采购员"_s;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
    }));
    // Sn numbers the contacts 1 and 2 in the order they were entered.
    Result r = db.run(u"select C.Sn, C.Name, C.Solute, C.Post from Mf_UnitContact C join MF_Unit U on C.Mid = U.Sid "
                      "where U.UnitCode = 'C001' order by C.Sn"_s);
    ASSERT_EQ(r.rows(), 2);
    EXPECT_EQ(r.value(0, 0).toInt(), 1);
    EXPECT_EQ(r.text(0, 1), u"林国栋"_s);
    EXPECT_EQ(r.value(0, 2).toInt(), 3);
    EXPECT_EQ(r.value(1, 0).toInt(), 2);
    EXPECT_EQ(r.text(1, 1), u"黄小玲"_s);

    // The contacts query lists them with their partner and form of address, for one partner
    // when asked.
    db.exec(u"insert into Mf_UnitContact(Mid, Sn, Name, Solute) select Sid, 1, '罗志伟', 0 from MF_Unit where UnitCode = 'V001'"_s);
    // The partner list is closed and dropped before the contacts query opens in its place.
    list->close();
    list = nullptr;
    openList(2001905);
    // Three contacts: the two of C001 and the one inserted directly for V001.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 3);
    locate(u"Name"_s, u"林国栋"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"UnitCode"_s).toString(), u"C001"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"UnitName"_s).toString(), u"华辉电子"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"SoluteName"_s).toString(), u"经理"_s);
    // Setting the index alone does not emit activated in Qt, so the signal is emitted by hand, as
    // a user's pick would emit it, to narrow the list to V001.
    list->BaseCodeComboBox->setCurrentIndex(list->BaseCodeComboBox->findText(u"V001-)塑源塑胶"_s));
    Q_EMIT list->BaseCodeComboBox->activated(list->BaseCodeComboBox->currentIndex());
    EXPECT_EQ(listed(u"Name"_s), QStringList{u"罗志伟"_s});
    // A query module: nothing is made or deleted from it.
    EXPECT_FALSE(list->BaseFormPM_New->isVisible());
    // The query module keeps its New and Delete entries hidden.
    EXPECT_FALSE(list->BaseFormPM_Del->isVisible());
}

// The four radio buttons filter the list by partner kind.
TEST_F(PartnersTest, TheListShowsOneKindOfPartnerAtATime)
{
    openList(kPartners);
    ASSERT_EQ(list->BaseRadioButtons.size(), 4);
    // The list starts on the fourth choice, "all", so all four partners are shown.
    EXPECT_EQ(list->radioIndex(), 3);
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 4);
    struct Case {
        int choice;
        QStringList codes;
    } cases[] = {{0, {u"C001"_s, u"M001"_s}}, {1, {u"M001"_s, u"V001"_s}}, {2, {u"S001"_s}}, {3, {u"C001"_s, u"M001"_s, u"S001"_s, u"V001"_s}}};
    for (const auto& c : cases) {
        list->BaseRadioButtons[c.choice]->click();
        EXPECT_EQ(listed(u"UnitCode"_s), c.codes) << list->BaseRadioButtons[c.choice]->text().toStdString();
    }
    EXPECT_EQ(list->BaseRadioButtons[0]->text(), u"客户"_s);
    EXPECT_EQ(list->BaseRadioButtons[1]->text(), u"供应商"_s);
    EXPECT_EQ(list->BaseRadioButtons[2]->text(), u"外发厂"_s);
    EXPECT_EQ(list->BaseRadioButtons[3]->text(), u"全部"_s);
    const QStringList titles = columnTitles();
    for (const char* t : {"单位代码", "单位名称", "交易状态", "合格供应商", "文件状态", "编辑人", "审批人"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(t))) << t;
}

// Before deleting a partner, the list checks the partner column of every document module.
TEST_F(PartnersTest, APartnerThatADocumentNamesIsNotDeleted)
{
    // Two document modules name partners: orders by their customer, receipts by their vendor.
    db.exec(u"create table T_SalOrd (Sid integer generated by default as identity primary key, docNum varchar(30), CusCode citext, "
            "docStatus smallint not null default 1)"_s);
    db.exec(u"create table T_PurRcv (Sid integer generated by default as identity primary key, docNum varchar(30), VenCode citext, "
            "docStatus smallint not null default 1)"_s);
    // UnitFldName tells the guard which column of each document table holds the partner code;
    // ModType is left at the table default.
    db.exec(u"insert into sys_ModList(ModCode, CDesc, GrpCode, TblName, DocFldName, KeyFldName, UnitFldName) values "
            "(390001, '测试订单', '3', 'T_SalOrd', 'docNum', 'docNum', 'CusCode'), (590001, '测试收货', '5', 'T_PurRcv', 'docNum', 'docNum', 'VenCode')"_s);
    // Only the order module has a numbering record, so its CDesc 销售订单 names the document type in
    // the refusal.
    db.exec(u"insert into sys_docNum(ModCode, CDesc, DocNumStr) values (390001, '销售订单', 'SO:SN')"_s);
    // 'c001' in the citext column matches partner C001 despite the case.
    db.exec(u"insert into T_SalOrd(docNum, CusCode) values ('SO-001', 'c001')"_s);
    db.exec(u"insert into T_PurRcv(docNum, VenCode) values ('RC-001', 'V001')"_s);
    db.exec(u"insert into Mf_UnitContact(Mid, Sn, Name) select Sid, 1, '钟永康' from MF_Unit where UnitCode = 'S001'"_s);
    openList(kPartners);
    EXPECT_EQ(deleteRow(u"UnitCode"_s, u"C001"_s), u"错误,此往来单位已经在文件销售订单(SO-001)中引用,不可删除.."_s);
    // Without a numbering record the module's name stands for the document type.
    EXPECT_EQ(deleteRow(u"UnitCode"_s, u"V001"_s), u"错误,此往来单位已经在文件测试收货(RC-001)中引用,不可删除.."_s);
    // Both refusals leave all four partners, no document locks and no open transaction.
    EXPECT_EQ(count(u"MF_Unit"_s), 4);
    EXPECT_EQ(count(u"Sys_docLocks"_s), 0);
    EXPECT_FALSE(db.inTransaction());
    // A query module (ModType 1) is no document module.
    db.exec(u"update sys_ModList set ModType = true where ModCode = 590001"_s);
    deleteRow(u"UnitCode"_s, u"V001"_s);
    EXPECT_EQ(count(u"MF_Unit"_s, u"UnitCode = 'V001'"_s), 0);
    // Unreferenced: deleted with its contacts.
    deleteRow(u"UnitCode"_s, u"S001"_s);
    EXPECT_EQ(count(u"MF_Unit"_s, u"UnitCode = 'S001'"_s), 0);
    EXPECT_EQ(count(u"Mf_UnitContact"_s), 0);
    // Only the two deletions that went through are logged as 'del'.
    EXPECT_EQ(count(u"Sys_EventLog"_s, u"ModCode = ? and EvtCode = 'del'"_s, {kPartners}), 2);
}
