// Customer goods settings (module 300013): for one customer and item, the customer's own number
// and name of the item, the agreed price in a currency, the customer's ordering lead time and
// the minimum order.  One setting per customer and item among those not void.
#include "forms/TradeSetupForms.h"

namespace kv {
KV_GOODS_SETTINGS_MODULE(300013, TfrmSal_Cln, TfrmSal_ClnE,
                         {u"Sal_ClnMain"_s, u"Cus"_s, u"IsCus"_s, u"P.CDesc"_s, u"客户"_s, u"订购提前期"_s, u"Sal_ClnMain_CusItem"_s});
} // namespace kv
