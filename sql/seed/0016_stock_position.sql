-- The stock position and the stock movements: query modules over the rows the stock computation
-- leaves in the connection's tables, with the administrators' rights.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, docStatus) values
 (700410, '库存查询', '7', 410, true, true, 7),
 (700430, '库存收发明细', '7', 430, true, true, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 700410, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 700430, true, true, true, true, true, true, true, true, true, true);

-- Every other group gets the modules' rows with no right granted, as for every module.
insert into sys_Authorize(UserGrp, ModCode) select B.GrpCode, A.ModCode from sys_ModList A cross join sys_UserGrp B
where A.ModCode in (700410, 700430)
on conflict do nothing;
