-- The event-log viewer.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, docStatus)
values (100140, '操作日志', '1', 40, true, true, 'Sys_EventLog', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 100140, true, true, true, true, true, true, true, true, true, true);
