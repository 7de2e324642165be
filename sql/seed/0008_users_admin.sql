-- The users' window and the system initialisation: their registry rows and the
-- administrators' rights on them.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, docStatus) values
 (100120, '用户管理', '1', 20, false, true, 7),
 (100150, '系统初始化', '1', 50, false, true, 7);

-- Every group has a rights row for every module, all flags off until granted: the rights grid
-- of a group only shows the rows it has.  (Groups made before a module was registered had
-- none for it.)
insert into sys_Authorize(UserGrp, ModCode) select B.GrpCode, A.ModCode from sys_ModList A cross join sys_UserGrp B
on conflict do nothing;

update sys_Authorize set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true, Prc = true,
       Other = true, Ful = true
where ModCode in (100120, 100150) and UserGrp = 'Admins';
