#pragma once
// What the tests of the inventory documents share: three locations in two departments, items of
// each material type, the user's rights on every location, an open period from 2026-04-01 and
// the server's clock at 2026-04-10; documents written straight into their tables, their actions
// run in the edit window, and the stock the computation gives.
#include "MasterDataFixture.h"
#include "engine/Stock.h"
#include "security/Rights.h"

#include <QtWidgets/QPlainTextEdit>

namespace kvtest {

using namespace kv;

inline QDate d(int month, int day) { return QDate(2026, month, day); }

class InvDocTest : public MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"set korvane.fake_now = '2026-04-10 09:00:00'"_s);
        session->clock.invalidate();
        db.exec(u"insert into zlDept(Code, Name) values ('D1', '仓储部'), ('D1A', '成品仓组'), ('D2', '行政部')"_s);
        db.exec(u"insert into Mf_Loc(LocCode, CDesc, DeptCode) values ('L1', '一号仓', 'D1'), ('L2', '二号仓', 'D1A'), ('L3', '办公室', 'D2')"_s);
        // Raw material and a service by default; the finished item only where a test says so.
        db.exec(u"insert into Mf_ItemMast(SerCode, CDesc, Type, BasUom) values ('A01', '物料A', 2, '个'), ('B01', '物料B', 3, '盒'), "
                "('F01', '成品F', 0, '件'), ('S01', '半成品S', 1, '件')"_s);
        A = item(u"A01"_s);
        B = item(u"B01"_s);
        F = item(u"F01"_s);
        S = item(u"S01"_s);
        db.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Del, Prn, Chk, App) "
                "select 'sys', LocCode, true, true, true, true, true, true, true from Mf_Loc"_s);
        buildRightsFragments(*session);
        db.exec(u"insert into Inv_Session(Yr, Sn, CDesc, OpenDate, InvStatus) values (2026, 1, '2026第1期', '2026-04-01', 1)"_s);
        session->InvOpenDate = d(4, 1);
        session->InvSessionStatus = 1;
    }
    int item(const QString& code) { return scalar(u"select Sid from Mf_ItemMast where SerCode = ?"_s, {code}).toInt(); }

    struct Row {
        int item;
        double qty;
    };
    // A document written straight into its tables: `locs` are its location columns and values.
    int document(const QString& stem, const std::vector<std::pair<QString, QString>>& locs, const QDate& date, int status,
                 const std::vector<Row>& rows)
    {
        QString cols = u"FDate, docStatus, docNum"_s, marks = u"?, ?, ?"_s;
        QVariantList params{date, status, QVariant(stem + QString::number(++numbers))};
        for (const auto& l : locs) {
            cols += u", "_s + l.first;
            marks += u", ?"_s;
            params << l.second;
        }
        const int sid = scalar(u"insert into "_s + stem + u"Main("_s + cols + u") values ("_s + marks + u") returning Sid"_s, params).toInt();
        int sn = 0;
        for (const Row& r : rows)
            db.exec(u"insert into "_s + stem + u"Item(Mid, Sn, mfSerID, Qty) values (?, ?, ?, ?)"_s, {sid, ++sn, r.item, r.qty});
        return sid;
    }
    int adj(const QString& loc, const QDate& date, int status, const std::vector<Row>& rows)
    {
        return document(u"Inv_Adj"_s, {{u"locCode"_s, loc}}, date, status, rows);
    }
    int count(const QString& loc, const QDate& date, int status, const std::vector<Row>& rows)
    {
        return document(u"Inv_Stt"_s, {{u"locCode"_s, loc}}, date, status, rows);
    }
    int issue(const QString& store, const QString& to, const QDate& date, int status, const std::vector<Row>& rows)
    {
        return document(u"Inv_XMp"_s, {{u"OutLocCode"_s, store}, {u"InLocCode"_s, to}}, date, status, rows);
    }
    int giveBack(const QString& from, const QString& store, const QDate& date, int status, const std::vector<Row>& rows)
    {
        return document(u"Inv_XMr"_s, {{u"OutLocCode"_s, from}, {u"InLocCode"_s, store}}, date, status, rows);
    }
    QString docNum(const QString& table, int sid) { return scalar(u"select docNum from "_s + table + u" where Sid = ?"_s, {sid}).toString(); }
    int status(const QString& table, int sid) { return scalar(u"select docStatus from "_s + table + u" where Sid = ?"_s, {sid}).toInt(); }

    // Opens the listed document `num` and works it.
    void withDocument(int code, const QString& num, const std::function<void(TEditBaseForm&)>& drive)
    {
        if (!list || list->Tag() != code) {
            if (list)
                list->close();
            list = nullptr;
            openList(code);
        }
        ASSERT_TRUE(list);
        list->refreshKeepPos();
        EXPECT_TRUE(openEdit(u"docNum"_s, num, drive)) << num.toStdString();
    }
    // Approved and pending stock of an item at a location, as the computation gives it.
    std::pair<QVariant, QVariant> stock(const QString& loc, int itemSid, const QDate& date = {})
    {
        runCommand(*session, [&] { CalcInvCurStock(*session, loc, StockNormal, {}, 0, date); });
        Result r = db.run(u"select sum(Qty)::float8, sum(unAppQty)::float8 from Inv_CurStock where mfSerID = ?"_s, {itemSid});
        return {r.value(0, 0), r.value(0, 1)};
    }

    int A = 0, B = 0, F = 0, S = 0, numbers = 0;
};

} // namespace kvtest
