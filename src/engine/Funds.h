#pragma once
// The funds position.  As with the stock, no balance is kept: every funds figure is computed on
// demand into the connection's temporary table Fa_CurFunds (shaped like Tpl_faCurFunds), one
// signed row per document, cash-count row and opening row, which callers sum or list.  Which
// modules carry money, in which direction and with which amount expression, comes from the
// registry and each module's numbering record (FaType, FaAmtsExpr, FaMainAmt, needApp).
#include <QtCore/QDate>
#include <QtCore/QString>

namespace kv {

class Session;

// 0: the funds; 1: the book funds a cash count is compared with (counts dated exactly on the
// date are not used as base); 2: movements only (no count is used as base).
enum FundsMode { FundsNormal = 0, FundsCountBase = 1, FundsMovements = 2 };

// Fills Fa_CurFunds.  `cur` restricts to one currency (empty: all); `actualDoc` takes the
// actual documents (FaType 1 outflow, 2 inflow), `planDoc` the planned ones (4, 5), due after
// their payment term's days; `date` is the last day counted (invalid: the session's current
// finance period without an end).
void GetCurFunds(Session& s, const QString& cur, int mode, bool actualDoc, bool planDoc, const QDate& date);

// The first day the computation counts for `date` (invalid: the session's period).
QDate fundsWindowStart(Session& s, const QDate& date);

} // namespace kv
