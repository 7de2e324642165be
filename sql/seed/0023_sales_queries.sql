-- The sales queries: the order query, the non-contract sales query and the order plan.  Their
-- registry rows (they have no documents of their own; the non-contract sales query is read by
-- the user's locations, and the prices and amounts of the first two are hidden from users
-- without the price right) and the administrators' rights.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, locFldName, PrcFldNameA, AmtFldNameA, PrcFldNameB,
                        AmtFldNameB, docStatus)
values (300145, '订单查询', '3', 145, true, true, 'Sal_CusOrdItem', null, 'Up', 'Amt', null, 'HomeAmt', 7),
       (300245, '无合约销售查询', '3', 245, true, true, 'Sal_NDnItem', 'LocCode', 'Up', null, 'HomeUp', null, 7),
       (300420, '查看工作计划', '3', 420, true, true, 'Pln_JobItem', null, null, null, null, null, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 300145, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300245, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300420, true, true, true, true, true, true, true, true, true, true)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of them until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G cross join (values (300145), (300245), (300420)) as M(ModCode)
on conflict do nothing;

-- The lists of priced sales documents show each document's amount in its currency and at home
-- (the quotation also its freight and total): hidden like the rows' prices from users without
-- the price right.
update sys_ModList set AmtFldNameA = 'Amt', AmtFldNameB = 'HomeAmt' where ModCode in (300110, 300125, 300135);
update sys_ModList set AmtFldNameA = 'Amt', AmtFldNameB = 'HomeAmt', PrcFldNameA = 'TotalAmt', PrcFldNameB = 'freight' where ModCode = 300100;
