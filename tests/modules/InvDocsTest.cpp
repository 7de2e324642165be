// The inventory documents besides adjustments: transfers counted out at one location and in at
// the other, counts of one location and day that may not share an item and their difference
// from the book stock, supplies issues and returns with their confirmations, and the supplies
// query.
#include "InvDocFixture.h"
#include "forms/ViewBaseForm.h"

#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableView>

using namespace kv;

namespace {

constexpr int kMov = 700140, kStt = 700160, kXMp = 700210, kXMr = 700250, kXMpQry = 700420;
using kvtest::d;

class InvDocsTest : public kvtest::InvDocTest {};

} // namespace

TEST_F(InvDocsTest, ATransferIsCountedOutAtTheSendingAndInAtTheReceivingLocation)
{
    adj(u"L1"_s, d(4, 2), 7, {{A, 8}});
    openList(kMov);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), d(4, 10));
        // The receiving box offers every location, the sending box those the user may change.
        choose(e, u"OutLocCode"_s, u"L1"_s);
        choose(e, u"InLocCode"_s, u"L2"_s);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = A;
        e.BaseEditItemDataSet[u"Qty"_s] = 5;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
    }));
    Result doc = db.run(u"select Sid, docNum, OutLocCode::text, InLocCode::text from Inv_MovMain"_s);
    ASSERT_EQ(doc.rows(), 1);
    const int sid = doc.value(0, 0).toInt();
    const QString num = doc.text(0, 1);
    EXPECT_TRUE(num.startsWith(u"MV2604"_s)) << num.toStdString();
    EXPECT_EQ(doc.text(0, 2) + doc.text(0, 3), u"L1L2"_s);
    list->refreshKeepPos();
    locate(u"docNum"_s, num);
    EXPECT_EQ(list->BaseFormDataSet.value(u"OutLocName"_s).toString(), u"一号仓"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"InLocName"_s).toString(), u"二号仓"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"DeptName"_s).toString(), u"成品仓组"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"CrByName"_s).toString(),
              scalar(u"select CDesc from sys_User where UserCode = 'sys'"_s).toString());

    // Unapproved: pending at both locations, nothing approved moved.
    EXPECT_EQ(stock(u"L1"_s, A), std::make_pair(QVariant(8.0), QVariant(-5.0)));
    auto l2 = stock(u"L2"_s, A);
    EXPECT_TRUE(l2.first.isNull());
    EXPECT_EQ(l2.second.toDouble(), 5);

    // Approval checks the sending location only: 3 left there is not enough for 5.
    db.exec(u"update Inv_MovMain set docStatus = 5 where Sid = ?"_s, {sid});
    db.exec(u"update Inv_AdjItem set Qty = 3"_s);
    withDocument(kMov, num, [&](TEditBaseForm& e) { act(e, 57); });
    EXPECT_EQ(prompter.lastText(), u"一号仓没有足够的物料A01(物料A)完成此单交易..\r要求数：5，当前可用库存数：3"_s);
    EXPECT_EQ(status(u"Inv_MovMain"_s, sid), 5);
    db.exec(u"update Inv_AdjItem set Qty = 8"_s);
    withDocument(kMov, num, [&](TEditBaseForm& e) { act(e, 57); });
    EXPECT_EQ(status(u"Inv_MovMain"_s, sid), 7) << prompter.lastText().toStdString();
    EXPECT_EQ(stock(u"L1"_s, A).first.toDouble(), 3);
    EXPECT_EQ(stock(u"L2"_s, A).first.toDouble(), 5);
    EXPECT_TRUE(stock(u"L2"_s, A).second.isNull());
}

TEST_F(InvDocsTest, StockIsSentOnlyFromLocationsTheUserMayChangeButToAnyLocation)
{
    // An administrator other than sys, who may change documents at L1 and only see L2.
    db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('boss', '老板', 'Admins')"_s);
    db.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg) values ('boss', 'L1', true, true, true), ('boss', 'L2', true, false, false)"_s);
    session->SysLogUserCode = u"boss"_s;
    buildRightsFragments(*session);
    auto offered = [](TEditBaseForm& e, const char* field) {
        QStringList codes;
        auto* c = qobject_cast<QComboBox*>(e.control(QLatin1String(field)));
        for (int i = 0; c && i < c->count(); ++i)
            if (!c->itemText(i).isEmpty())
                codes << c->itemText(i).section(u"-)"_s, 0, 0);
        return codes;
    };
    openList(kMov);
    ASSERT_TRUE(list);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(offered(e, "OutLocCode"), QStringList{u"L1"_s});
        EXPECT_EQ(offered(e, "InLocCode"), (QStringList{u"L1"_s, u"L2"_s, u"L3"_s}));
    })) << prompter.lastText().toStdString();
}

TEST_F(InvDocsTest, ListsShowDocumentsOfEitherLocationTheUserMayAccessAndFilter)
{
    const int toL2 = document(u"Inv_Mov"_s, {{u"OutLocCode"_s, u"L1"_s}, {u"InLocCode"_s, u"L2"_s}}, d(4, 3), 1, {{A, 1}});
    const int toL3 = document(u"Inv_Mov"_s, {{u"OutLocCode"_s, u"L1"_s}, {u"InLocCode"_s, u"L3"_s}}, d(4, 4), 1, {{A, 1}});
    // The user keeps the receiving location L2 only: the transfer to it stays in view.
    db.exec(u"delete from sys_AuthorizeLoc where LocCode <> 'L2'"_s);
    openList(kMov);
    EXPECT_EQ(listed(u"docNum"_s), QStringList{docNum(u"Inv_MovMain"_s, toL2)});
    // … and may be opened there for reading.
    EXPECT_TRUE(openEdit(u"docNum"_s, docNum(u"Inv_MovMain"_s, toL2), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"InLocCode"_s).toString(), u"L2"_s);
    })) << prompter.lastText().toStdString();
    db.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs) values ('sys', 'L1', true), ('sys', 'L3', true)"_s);
    list->refreshKeepPos();
    EXPECT_EQ(listed(u"docNum"_s).size(), 2);
    // The transfer list filters by receiving location.
    list->BaseCodeComboBox->setCurrentIndex(list->BaseCodeComboBox->findText(u"L3"_s, Qt::MatchStartsWith));
    runCommand(*session, [&] { list->runConditions(true); });
    EXPECT_EQ(listed(u"docNum"_s), QStringList{docNum(u"Inv_MovMain"_s, toL3)});
    list->close();
    list = nullptr;

    // The count list filters by the department of the location and the departments below it.
    const int atL1 = count(u"L1"_s, d(4, 5), 1, {{A, 1}});
    const int atL2 = count(u"L2"_s, d(4, 5), 1, {{A, 1}});
    count(u"L3"_s, d(4, 5), 1, {{A, 1}});
    db.exec(u"insert into zlDept(Code, Name) values ('D_', '通配部')"_s);
    openList(kStt);
    EXPECT_EQ(listed(u"docNum"_s).size(), 3);
    list->BaseCodeComboBox->setCurrentIndex(list->BaseCodeComboBox->findText(u"D1-)"_s, Qt::MatchStartsWith));
    runCommand(*session, [&] { list->runConditions(true); });
    QStringList both = listed(u"docNum"_s);
    both.sort();
    EXPECT_EQ(both, (QStringList{docNum(u"Inv_SttMain"_s, atL1), docNum(u"Inv_SttMain"_s, atL2)}));
    list->BaseCodeComboBox->setCurrentIndex(list->BaseCodeComboBox->findText(u"D1A"_s, Qt::MatchStartsWith));
    runCommand(*session, [&] { list->runConditions(true); });
    EXPECT_EQ(listed(u"docNum"_s), QStringList{docNum(u"Inv_SttMain"_s, atL2)});
    // A code is matched as written: a department named with a wildcard matches only itself.
    list->BaseCodeComboBox->setCurrentIndex(list->BaseCodeComboBox->findText(u"D_"_s, Qt::MatchStartsWith));
    runCommand(*session, [&] { list->runConditions(true); });
    EXPECT_TRUE(listed(u"docNum"_s).isEmpty());
}

TEST_F(InvDocsTest, CountsOfOneLocationAndDayMayNotShareAnItem)
{
    const int first = count(u"L1"_s, d(4, 6), 1, {{A, 4}});
    const int disjoint = count(u"L1"_s, d(4, 6), 1, {{B, 2}});
    // Other days, other locations and void counts do not stand in the way.
    count(u"L1"_s, d(4, 7), 1, {{A, 1}});
    count(u"L2"_s, d(4, 6), 1, {{A, 1}});
    count(u"L1"_s, d(4, 6), 9, {{A, 1}});
    withDocument(kStt, docNum(u"Inv_SttMain"_s, first), [&](TEditBaseForm& e) { act(e, 12); });
    EXPECT_EQ(status(u"Inv_SttMain"_s, first), 2) << prompter.lastText().toStdString();
    withDocument(kStt, docNum(u"Inv_SttMain"_s, disjoint), [&](TEditBaseForm& e) { act(e, 12); });
    EXPECT_EQ(status(u"Inv_SttMain"_s, disjoint), 2) << prompter.lastText().toStdString();
    const int shared = count(u"L1"_s, d(4, 6), 1, {{B, 1}, {A, 7}});
    withDocument(kStt, docNum(u"Inv_SttMain"_s, shared), [&](TEditBaseForm& e) { act(e, 12); });
    EXPECT_EQ(status(u"Inv_SttMain"_s, shared), 1);
    EXPECT_EQ(prompter.lastText(), u"物料物料A已经存在于盘点表"_s + docNum(u"Inv_SttMain"_s, first)
                                       + u"中,\n相同地点同一天内不能有两个以上盘点表中有同一物料，请先查正.."_s);
    // The refusal comes before the confirmation and leaves no lock behind.
    EXPECT_FALSE(prompter.saw(u"确实要提交复核该文件吗？"_s));
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(InvDocsTest, TheDifferenceViewComparesTheCountWithTheBookStockOfItsDay)
{
    // L1 before the count: A 10 in, 3 out (approved), 2 out pending; B 6 in; S only pending.
    adj(u"L1"_s, d(4, 2), 7, {{A, 10}, {B, 6}});
    adj(u"L1"_s, d(4, 3), 7, {{A, -3}});
    adj(u"L1"_s, d(4, 5), 1, {{A, -2}, {S, 4}});
    // An earlier count of the same day is no base for the book stock; a later document is not
    // counted; another location is not counted.
    count(u"L1"_s, d(4, 6), 7, {{B, 100}});
    adj(u"L1"_s, d(4, 7), 7, {{A, 50}});
    adj(u"L2"_s, d(4, 2), 7, {{A, 30}});
    const int sid = count(u"L1"_s, d(4, 6), 1, {{A, 6}, {F, 1}});
    openList(kStt);
    list->refreshKeepPos();
    ASSERT_TRUE(list->BaseFormDataSet.locate(u"docNum"_s, docNum(u"Inv_SttMain"_s, sid)));
    QAction* entry = nullptr;
    for (QAction* a : list->BaseFormPopupMenu->actions())
        if (a->text() == u"差异"_s)
            entry = a;
    ASSERT_TRUE(entry);
    runCommand(*session, [&] { list->BaseFormPopupMenuPopup(); });
    EXPECT_TRUE(entry->isEnabled());

    using Figures = std::map<QString, std::vector<QVariant>>;
    auto figures = [](TViewBaseForm& v) {
        Figures out;
        DataSet& r = v.BaseViewDataSet;
        for (r.first(); !r.eof(); r.next())
            out[r.value(u"SerCode"_s).toString()] = {r.value(u"smQty"_s), r.value(u"SttQty"_s), r.value(u"unAppQty"_s), r.value(u"difQty"_s)};
        return out;
    };
    auto n = [](double v) { return QVariant(v); };
    Figures onCount, all;
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        v->FormShow();
        EXPECT_EQ(v->windowTitle(), u"帐实差异查看"_s);
        onCount = figures(*v);
        auto* box = v->findChild<QCheckBox*>(u"AllItemsCheckBox"_s);
        EXPECT_EQ(box ? box->text() : QString(), u"显示此地点全部物品"_s);
        if (box)
            box->setChecked(true);
        all = figures(*v);
        return int(QDialog::Rejected);
    });
    entry->trigger();
    ASSERT_EQ(onCount.size(), 2u) << prompter.lastText().toStdString();
    auto num = [](const std::vector<QVariant>& f) {
        std::vector<QVariant> out;
        for (const QVariant& v : f)
            out.push_back(v.isNull() ? QVariant() : QVariant(v.toDouble()));
        return out;
    };
    // A: book 10 - 3 = 7, counted 6, pending -2, difference -1.  F: nothing in the book.
    EXPECT_EQ(num(onCount[u"A01"_s]), (std::vector<QVariant>{n(7), n(6), n(-2), n(-1)}));
    EXPECT_EQ(num(onCount[u"F01"_s]), (std::vector<QVariant>{QVariant(), n(1), QVariant(), n(1)}));
    // Every item of the location: B with its 6 and S only pending, neither counted.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(num(all[u"B01"_s]), (std::vector<QVariant>{n(6), QVariant(), QVariant(), n(-6)}));
    EXPECT_EQ(num(all[u"S01"_s]), (std::vector<QVariant>{QVariant(), QVariant(), n(4), n(0)}));
    EXPECT_EQ(num(all[u"A01"_s]), num(onCount[u"A01"_s]));
}

TEST_F(InvDocsTest, SuppliesIssueAsksForFinishedAndSemiFinishedItems)
{
    const int sid = issue(u"L1"_s, u"L3"_s, d(4, 8), 1, {{A, 1}, {F, 2}, {S, 1}});
    const QString num = docNum(u"Inv_XMpMain"_s, sid);
    const QString askF = u"请注意物品F01(成品F)属于成品，不应该在行政领料单中领用\n确实需要继续吗？"_s;
    const QString askS = u"请注意物品S01(半成品S)属于半成品，不应该在行政领料单中领用\n确实需要继续吗？"_s;
    // Nothing is asked while the document is being edited: it must be saved first.
    withDocument(kXMp, num, [&](TEditBaseForm& e) {
        e.EditModify->click();
        ASSERT_TRUE(e.IsEditing) << prompter.lastText().toStdString();
        act(e, 12);
    });
    EXPECT_EQ(prompter.texts(), QStringList{u"请先保存文件.."_s});
    // No to the first question stops the action before anything else is asked.
    withDocument(kXMp, num, [&](TEditBaseForm& e) { act(e, 12, {Answer::No}); });
    EXPECT_EQ(prompter.texts(), QStringList{askF});
    EXPECT_EQ(status(u"Inv_XMpMain"_s, sid), 1);
    // Yes to both, then the action's own confirmation.
    withDocument(kXMp, num, [&](TEditBaseForm& e) { act(e, 12, {Answer::Yes, Answer::Yes}); });
    EXPECT_EQ(prompter.texts().mid(0, 2), (QStringList{askF, askS}));
    EXPECT_EQ(status(u"Inv_XMpMain"_s, sid), 2);
    // A document of supplies only is not asked about; actions off the path to approval are not
    // checked.
    const int plain = issue(u"L1"_s, u"L3"_s, d(4, 8), 1, {{A, 1}});
    withDocument(kXMp, docNum(u"Inv_XMpMain"_s, plain), [&](TEditBaseForm& e) { act(e, 12); });
    EXPECT_EQ(status(u"Inv_XMpMain"_s, plain), 2);
    EXPECT_FALSE(prompter.texts().join(u"|"_s).contains(u"请注意"_s));
    db.exec(u"update Inv_XMpMain set docStatus = 2 where Sid = ?"_s, {sid});
    withDocument(kXMp, num, [&](TEditBaseForm& e) { act(e, 21); });
    EXPECT_EQ(status(u"Inv_XMpMain"_s, sid), 1) << prompter.texts().join(u"|"_s).toStdString();
    EXPECT_FALSE(prompter.texts().join(u"|"_s).contains(u"请注意"_s));
    // The issue moves the supplies from the store to the requesting location.
    adj(u"L1"_s, d(4, 2), 7, {{A, 5}});
    db.exec(u"update Inv_XMpMain set docStatus = 7 where Sid = ?"_s, {plain});
    EXPECT_EQ(stock(u"L1"_s, A).first.toDouble(), 4);
    EXPECT_EQ(stock(u"L3"_s, A).first.toDouble(), 1);
}

TEST_F(InvDocsTest, ASuppliesReturnBeyondThePeriodsIssuesAsks)
{
    // Issued from store L1 in the period: A 3 approved, A 10 still pending (not counted), A 7
    // before the period (not counted); B 2 approved.
    issue(u"L1"_s, u"L3"_s, d(4, 2), 7, {{A, 3}, {B, 2}});
    issue(u"L1"_s, u"L3"_s, d(4, 3), 1, {{A, 10}});
    issue(u"L1"_s, u"L3"_s, d(3, 20), 7, {{A, 7}});
    // Returned to L1 earlier in the period: A 1 (not void); a void one and one before the
    // period are ignored; one to another store too.
    giveBack(u"L3"_s, u"L1"_s, d(4, 4), 1, {{A, 1}});
    giveBack(u"L3"_s, u"L1"_s, d(4, 4), 9, {{A, 50}});
    giveBack(u"L3"_s, u"L1"_s, d(3, 25), 7, {{A, 40}});
    giveBack(u"L3"_s, u"L2"_s, d(4, 4), 1, {{A, 30}});
    const int within = giveBack(u"L3"_s, u"L1"_s, d(4, 9), 1, {{A, 2}, {B, 2}});
    withDocument(kXMr, docNum(u"Inv_XMrMain"_s, within), [&](TEditBaseForm& e) { act(e, 12); });
    EXPECT_EQ(status(u"Inv_XMrMain"_s, within), 2) << prompter.texts().join(u"|"_s).toStdString();
    EXPECT_FALSE(prompter.texts().join(u"|"_s).contains(u"请注意"_s));

    // One more of A: 1 + 2 + 1 = 4 returned against 3 issued.
    const int beyond = giveBack(u"L3"_s, u"L1"_s, d(4, 9), 1, {{A, 1}});
    const QString ask = u"请注意，该地点物品A01(物料A)在本交易期内累计领料3，而包括本单将累计退料4\n确实需要继续吗？"_s;
    withDocument(kXMr, docNum(u"Inv_XMrMain"_s, beyond), [&](TEditBaseForm& e) { act(e, 12, {Answer::No}); });
    EXPECT_EQ(prompter.texts(), QStringList{ask});
    EXPECT_EQ(status(u"Inv_XMrMain"_s, beyond), 1);
    withDocument(kXMr, docNum(u"Inv_XMrMain"_s, beyond), [&](TEditBaseForm& e) { act(e, 12, {Answer::Yes}); });
    EXPECT_EQ(status(u"Inv_XMrMain"_s, beyond), 2);

    // The type warning comes first, in the words of a return.
    const int finished = giveBack(u"L3"_s, u"L1"_s, d(4, 9), 1, {{F, 1}});
    withDocument(kXMr, docNum(u"Inv_XMrMain"_s, finished), [&](TEditBaseForm& e) { act(e, 12, {Answer::Yes, Answer::No}); });
    EXPECT_EQ(prompter.texts(), (QStringList{u"请注意物品F01(成品F)属于成品，不应该在行政领退单中退回\n确实需要继续吗？"_s,
                                             u"请注意，该地点物品F01(成品F)在本交易期内累计领料0，而包括本单将累计退料1\n确实需要继续吗？"_s}));
    EXPECT_EQ(status(u"Inv_XMrMain"_s, finished), 1);
}

TEST_F(InvDocsTest, TheSuppliesQueryListsIssueAndReturnLinesWithItsFilters)
{
    const int i1 = issue(u"L1"_s, u"L3"_s, d(4, 2), 7, {{A, 3}, {B, 1}});
    const int i2 = issue(u"L1"_s, u"L2"_s, d(4, 5), 1, {{A, 4}});
    const int r1 = giveBack(u"L3"_s, u"L1"_s, d(4, 6), 7, {{A, 1}});
    issue(u"L1"_s, u"L3"_s, d(1, 5), 7, {{A, 9}});
    openList(kXMpQry);
    // The last thirty days: every line but January's.
    auto lines = [&] {
        QStringList out;
        DataSet& r = list->BaseFormDataSet;
        for (r.first(); !r.eof(); r.next())
            out << r.value(u"DocType"_s).toString() + u" "_s + r.value(u"docNum"_s).toString() + u" "_s + r.value(u"SerCode"_s).toString() + u" "_s
                       + QString::number(r.value(u"Qty"_s).toDouble());
        out.sort();
        return out;
    };
    const QString n1 = docNum(u"Inv_XMpMain"_s, i1), n2 = docNum(u"Inv_XMpMain"_s, i2), n3 = docNum(u"Inv_XMrMain"_s, r1);
    EXPECT_EQ(lines(), (QStringList{u"行政退料单 "_s + n3 + u" A01 1"_s, u"行政领料单 "_s + n1 + u" A01 3"_s, u"行政领料单 "_s + n1 + u" B01 1"_s,
                                    u"行政领料单 "_s + n2 + u" A01 4"_s}));
    locate(u"docNum"_s, n3);
    EXPECT_EQ(list->BaseFormDataSet.value(u"OutLocName"_s).toString(), u"办公室"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"BasUom"_s).toString(), u"个"_s);
    // Receiving location L3: the issue to it.
    list->BaseCodeComboBox->setCurrentIndex(list->BaseCodeComboBox->findText(u"L3"_s, Qt::MatchStartsWith));
    runCommand(*session, [&] { list->runConditions(true); });
    EXPECT_EQ(lines(), (QStringList{u"行政领料单 "_s + n1 + u" A01 3"_s, u"行政领料单 "_s + n1 + u" B01 1"_s}));
    list->BaseCodeComboBox->setCurrentIndex(0);
    // One item, approved only.
    list->BaseSidComboBox->setCurrentIndex(list->BaseSidComboBox->findText(u"A01"_s, Qt::MatchStartsWith));
    list->BaseCheckBox->setChecked(true);
    runCommand(*session, [&] { list->runConditions(true); });
    EXPECT_EQ(lines(), (QStringList{u"行政退料单 "_s + n3 + u" A01 1"_s, u"行政领料单 "_s + n1 + u" A01 3"_s}));
    // The date range.
    list->BaseCheckBox->setChecked(false);
    list->BaseDateTimePicker1->setDate(d(4, 5));
    list->BaseDateTimePicker2->setDate(d(4, 5));
    runCommand(*session, [&] { list->runConditions(true); });
    EXPECT_EQ(lines(), QStringList{u"行政领料单 "_s + n2 + u" A01 4"_s});
    // Only lines of documents at a location the user may access, either of the two.
    db.exec(u"delete from sys_AuthorizeLoc where LocCode <> 'L2'"_s);
    list->BaseDateTimePicker1->setDate(d(4, 1));
    list->BaseDateTimePicker2->setDate(d(4, 30));
    runCommand(*session, [&] { list->runConditions(true); });
    EXPECT_EQ(lines(), QStringList{u"行政领料单 "_s + n2 + u" A01 4"_s});
}

// The open period is what the database has now: a client that logged on before another
// client's month-end still remembers April open, but neither saves, approves nor modifies a
// stock document dated in April any more; May stays open to it.
TEST_F(InvDocsTest, AMonthEndAfterLogonClosesItsMonthToEveryClient)
{
    const int april = adj(u"L1"_s, d(4, 20), 5, {{A, 5}});
    const int may = adj(u"L1"_s, d(5, 2), 5, {{A, 5}});
    // Another client's month-end: April closed, May open.  This session still has April.
    db.exec(u"update Inv_Session set InvStatus = 3, CloseDate = '2026-04-30'"_s);
    db.exec(u"insert into Inv_Session(Yr, Sn, CDesc, OpenDate, InvStatus) values (2026, 2, '2026第2期', '2026-05-01', 1)"_s);
    ASSERT_EQ(session->InvOpenDate, d(4, 1));

    EXPECT_EQ(action(*window(*session, 700130, april), 57, {Answer::Yes}).last(), u"该库存交易文件不在活跃交易期时间段内，无法批准.."_s);
    EXPECT_EQ(status(u"Inv_AdjMain"_s, april), 5);
    auto w = window(*session, 700130, april);
    prompter.clear();
    runCommand(*session, [&] { w->EditModifyClick(); });
    EXPECT_EQ(prompter.lastText(), u"该库存交易文件不在活跃交易期时间段内，无法修改.."_s);
    EXPECT_FALSE(w->IsEditing);
    action(*window(*session, 700130, may), 57, {Answer::Yes});
    EXPECT_EQ(status(u"Inv_AdjMain"_s, may), 7) << prompter.lastText().toStdString();

    // A new document dated in April: refused inside the save, nothing written.
    const int before = scalar(u"select count(*) from Inv_AdjMain"_s).toInt();
    openList(700130);
    openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"locCode"_s, u"L1"_s);
        e.EditBaseDataSet[u"FDate"_s] = d(4, 25);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = A;
        e.BaseEditItemDataSet[u"Qty"_s] = 1;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), u"错误，库存文件的交易日期必须在活跃交易日期之后,输入的日期2026-04-25无效.."_s);
        EXPECT_FALSE(db.inTransaction());
    });
    EXPECT_EQ(scalar(u"select count(*) from Inv_AdjMain"_s).toInt(), before);
}
