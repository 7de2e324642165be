-- The administrators' group and the built-in user sys (its password is set by the program:
-- an Argon2id hash cannot be written here), the settings module, and the period statuses.

insert into sys_UserGrp(GrpCode, CDesc, IsBuiltIn) values ('Admins', '系统管理员', true);

insert into sys_User(UserCode, CDesc, GrpCode, IsBuiltIn, ChgPwd, canNotice, canExportReport, canCopyGridData,
                     canSetGridFormat, canSeeOnlineUser)
values ('sys', '系统管理员', 'Admins', true, true, true, true, true, true, true);

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, docStatus)
values (100110, '公司信息', 'sys', 10, 'CO', false, true, 'sys_Coinfo', 7);

-- Admins hold every right on every module there is.
insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
select 'Admins', ModCode, true, true, true, true, true, true, true, true, true, true from sys_ModList;

insert into sys_Msg(Class, Code, msgText) values
 ('invStatus', 1, '启用'), ('invStatus', 2, '冻结'), ('invStatus', 3, '月结'),
 ('FaStatus', 1, '启用'), ('FaStatus', 2, '冻结'), ('FaStatus', 3, '月结'), ('FaStatus', 4, '预备');
