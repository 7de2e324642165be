-- The cost query of the bills and the two planning queries of the requirement run: registry
-- rows, the administrators' rights (the other groups see nothing until granted).  The costs and
-- amounts are price columns: hidden from users without the price right.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, PrcFldNameA, AmtFldNameA, PrcFldNameB, AmtFldNameB,
                        docStatus)
values (200275, 'BOM成本查询', '2', 29, true, true, 'Cst_v_BomCost', 'MatAmt', 'TotAmt', 'ProcAmt', 'Amount', 7),
       (400430, '备料计划查询', '4', 430, true, true, 'Pln_v_JobNeeds', null, null, null, null, 7),
       (400435, '制令单生产计划查询', '4', 435, true, true, 'Pln_v_JobNeeds', null, null, null, null, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
select 'Admins', M.ModCode, true, true, true, true, true, true, true, true, true, true
from (values (200275), (400430), (400435)) as M(ModCode)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G cross join (values (200275), (400430), (400435)) as M(ModCode)
on conflict do nothing;
