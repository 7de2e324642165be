#pragma once
// The stock position.  No balance is kept: every stock figure is computed on demand from the
// documents into the connection's temporary table Inv_CurStock (shaped like Tpl_InvCurStock),
// one signed row per document row, count row and opening row, which callers sum or list with
// their own SQL.  Which modules move stock, and in which direction, comes from the registry
// (tables, date and location columns) and each module's numbering record (IOType, needApp):
// a new stock document needs only those rows.
#include <QtCore/QDate>
#include <QtCore/QString>

namespace kv {

class Session;
struct DocActionContext;

// 0: the stock; 1: the book stock a count is compared with (counts dated exactly on the date
// are not used as base); 2: movements only (no count is used as base).
enum StockMode { StockNormal = 0, StockCountBase = 1, StockMovements = 2 };

// Fills Inv_CurStock.  `loc` restricts to one location (empty: all); `itemTable`/`docSid`
// restrict to the items on that document's rows; `date` is the last day counted (invalid:
// the session's current period without an end).
void CalcInvCurStock(Session& s, const QString& loc, int mode, const QString& itemTable, int docSid, const QDate& date);

// The same restricted to one item (0: every item), for a list asked about one item: the
// restriction is in every statement, not applied to the whole result afterwards.
void CalcInvCurStockOfItem(Session& s, const QString& loc, int mode, int itemSid, const QDate& date);

// The same for the stock held by subcontractors, into Inv_VenStock (Tpl_InvVenStock): the
// holder is the document's subcontractor column, the type VenIOType, the counts Pm_SStMain and
// the opening stock Inv_SessionVenSnap; there is no second location.
void CalcInvVenStock(Session& s, const QString& vendor, int mode, const QString& itemTable, int docSid, const QDate& date);

void CalcInvVenStockOfItem(Session& s, const QString& vendor, int mode, int itemSid, const QDate& date);

// Keeps the rows of the last computation (`vendor`: of the subcontractors' stock) under
// `name`, a table of the connection, for a list and its detail view: a later computation on
// the connection (an approval's check) then leaves what the list shows alone.
void keepStockRows(Session& s, bool vendor, const QString& name);

// The first day the computation counts for `date` (invalid: the session's period), and the
// first day it no longer counts.
QDate stockWindowStart(Session& s, const QDate& date);

// The check the status workflow runs before writing an action: an action that takes stock out
// of a location (approving an issue or an adjustment, sending back or voiding a receipt of the
// current period) is refused, with every short item listed, when the location's stock of an
// item on the document would fall below zero.  It holds a transaction lock per location and
// item until the action's transaction ends, so that two actions on the same stock run one
// after the other and the second sees the first.
void CheckStockOnAction(const DocActionContext& c);
// The location column that check looks at for the action (empty: the action takes no stock
// out); `plus` tells that the document's quantities are signed (adjustments).
QString stockCheckColumn(const DocActionContext& c, bool* plus = nullptr);
// The same check and column for the stock held by the document's subcontractor.
void CheckVenStockOnAction(const DocActionContext& c);
QString venStockCheckColumn(const DocActionContext& c, bool* plus = nullptr);

} // namespace kv
