// The purchase price list query (module 500115): per item, the newest approved purchase price
// on a chosen date with its minimum order, the purchase and stock units, the currency, rate
// and the price in the home currency.
#include "forms/TradeSetupForms.h"

namespace kv {
KV_PRICE_QUERY_MODULE(500115, TfrmPur_CatQry, {u"Pur_CatMain"_s, u"Pur_CatItem"_s, QString(), true});
} // namespace kv
