#pragma once
// What the tests of sales and purchasing documents share: a company on a fixed day with a
// home currency and a dollar, payment terms, nine locations the user may change, an open
// inventory period, edit windows
// opened as their list opens them, status actions with the user's answers, rows posted, the
// codes a box offers, and a number of clients approving documents at the same moment.
#include "MasterDataFixture.h"
#include "engine/Workflow.h"
#include "security/Rights.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>

#include <atomic>
#include <thread>

namespace kvtest {

using namespace Qt::StringLiterals;

class TradeDocTest : public MasterDataTest {
protected:
    struct Row {
        int item;
        double qty;
        QVariant up = {};
    };
    // A submission of a document against an order: its rows, beside an approved document
    // taking back, another document not yet approved and a void one; with or without more
    // allowed than ordered; the refusal (none: submitted).
    struct SubmitCase {
        const char* what;
        std::vector<Row> rows;
        std::vector<Row> returned;
        std::vector<Row> unapproved;
        bool excessAllowed;
        QString refusal;
        std::vector<Row> voided = {};
    };
    // Runs the cases of documents of module `code` (header table `mainTable`) made by
    // make(taking back?, status, rows); the setting `excess` allows more than ordered.  A refusal
    // leaves the document where it was, and no transaction or lock behind.
    void submitAgainstOrder(int code, const QString& mainTable, bool kv::SysSettings::*excess, const std::vector<SubmitCase>& cases,
                            const std::function<int(bool, int, const std::vector<Row>&)>& make)
    {
        for (const SubmitCase& c : cases) {
            db.exec(u"delete from "_s + mainTable);
            db.exec(u"delete from "_s + QString(mainTable).replace(u"DnMain"_s, u"RetMain"_s).replace(u"RcvMain"_s, u"RetMain"_s));
            const int sid = make(false, 1, c.rows);
            if (!c.returned.empty())
                make(true, 7, c.returned);
            if (!c.unapproved.empty())
                make(false, 1, c.unapproved);
            if (!c.voided.empty())
                make(false, 9, c.voided);
            session->settings.*excess = c.excessAllowed;
            auto w = window(*session, code, sid);
            const QStringList texts = action(*w, 12, {kv::Answer::Yes});
            if (c.refusal.isEmpty()) {
                EXPECT_EQ(status(mainTable, sid), 2) << c.what << " " << texts.join(u" | "_s).toStdString();
            } else {
                EXPECT_EQ(texts.value(texts.size() - 1), c.refusal) << c.what;
                EXPECT_EQ(status(mainTable, sid), 1) << c.what;
            }
            EXPECT_FALSE(db.inTransaction());
            EXPECT_EQ(scalar(u"select count(*) from pg_locks where locktype = 'advisory' and database = "
                             "(select oid from pg_database where datname = current_database())"_s)
                          .toInt(),
                      0);
        }
    }
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tradingDay();
        db.exec(u"insert into Mf_Cur(CurCode, CDesc, CurRate, IsFixedCur) values ('XXX', '无汇率', 0, false)"_s);
        db.exec(u"insert into Mf_PayTerm(PTCode, CDesc, PayDays) values ('M30', '月结30天', 30), ('CASH', '现金', 0)"_s);
        db.exec(u"insert into Mf_Loc(LocCode, CDesc) select 'L' || n, n || '号仓' from generate_series(1, 9) n"_s);
        // An open inventory period: documents that move stock may be written.
        locationsAndPeriod(QDate(2026, 3, 1));
    }

    // Appends a row of `item` with the quantity in `qtyField` and the price, where given.
    void addRow(kv::TEditBaseForm& e, int item, const QVariant& qty, const QVariant& up, const QString& qtyField = u"Qty"_s)
    {
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = item;
        if (qty.isValid())
            e.BaseEditItemDataSet[qtyField] = qty;
        if (up.isValid())
            e.BaseEditItemDataSet[u"Up"_s] = up;
    }
    static QCheckBox* autoPrice(kv::TEditBaseForm& e) { return e.findChild<QCheckBox*>(u"AutoPrice"_s); }
    // The codes the header box of `field` offers.
    static QStringList offered(kv::TEditBaseForm& e, const QString& field)
    {
        auto* box = qobject_cast<QComboBox*>(e.control(field));
        QStringList codes;
        for (int i = 0; box && i < box->count(); ++i)
            codes << box->itemText(i).section(u"-)"_s, 0, 0);
        return codes;
    }
    // Approves the documents `docs` of module `code` at the same moment, each from a client of
    // its own on its own connection, as the window runs the action's transaction: the
    // window's own check, then the status.  How many were approved; each client's last message
    // is in `messages`.
    int approveAtOnce(int code, const QString& mainTable, const std::vector<int>& docs, QStringList* messages)
    {
        const kv::ModuleRecord m = *kv::readModule(*session, code);
        const int n = int(docs.size());
        std::vector<Client> clients;
        std::vector<std::unique_ptr<kv::TEditBaseForm>> windows;
        for (int i = 0; i < n; ++i) {
            clients.push_back(newClient());
            clients.back().db->waitGraceMs = 600000;
            kv::buildRightsFragments(*clients.back().session);
            windows.push_back(window(*clients.back().session, code, docs[i]));
        }
        std::atomic<int> ready{0}, approved{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                kv::Session& s = *clients[i].session;
                ++ready;
                while (ready.load() < n)
                    std::this_thread::yield();
                try {
                    kv::Transaction tx(s.db);
                    kv::DocActionContext c{s, *windows[i], m, 57, docs[i], QString(), QDate(2026, 4, 10)};
                    windows[i]->DocActionInTransaction(c);
                    s.db.exec(u"update "_s + mainTable + u" set docStatus = 7 where Sid = ?"_s, {docs[i]});
                    tx.commit();
                    ++approved;
                } catch (const kv::Abort&) {
                } catch (const kv::Refusal& e) {
                    // Told, as the command tells it, once the transaction has been rolled back.
                    s.prompter.message(e.message(), kv::MsgKind::Warning);
                }
            });
        for (auto& t : threads)
            t.join();
        if (messages)
            for (auto& c : clients)
                *messages << c.prompter->lastText();
        return approved.load();
    }
};

} // namespace kvtest
