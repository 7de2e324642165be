-- The purchases-without-order query: its registry row (it has no documents of its own; it is
-- read by the user's locations, and its prices are hidden from users without the price right)
-- and the administrators' rights.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, locFldName, PrcFldNameA, AmtFldNameA, PrcFldNameB,
                        AmtFldNameB, docStatus)
values (500425, '无PO采购查询', '5', 425, true, true, 'Pur_NRcvItem', 'LocCode', 'Up', null, 'HomeUp', null, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 500425, true, true, true, true, true, true, true, true, true, true)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of it until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, 500425 from sys_UserGrp G
on conflict do nothing;
