// The sales price list query (module 300015): per item, its price on the newest approved sales
// price list dated on or before the chosen date, with the list's currency, rate and the price
// in the home currency.
#include "forms/TradeSetupForms.h"

namespace kv {
KV_PRICE_QUERY_MODULE(300015, TfrmSal_CatQry, {u"Sal_CatMain"_s, u"Sal_CatItem"_s});
} // namespace kv
