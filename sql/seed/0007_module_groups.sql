-- The module groups' own module: its registry row, the administrators' rights and its
-- numbering record.  Groups are settings without a workflow: the built-in ones stand approved
-- and still have their remark changed, and the window itself is what refuses to delete them.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, KeyFldName, KeyFldCDesc, CheckKey,
                        DocFldName, docStatus)
values (100113, '模组设置', '1', 13, 'MG', false, true, 'sys_ModGroup', 'GrpCode', '模组代码', true, 'GrpDesc', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 100113, true, true, true, true, true, true, true, true, true, true);

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, DocInFlowCanModify, DocInFlowCanDelete, docStatus)
values (100113, '模组', 'MG:SN', 1, 1, 3, 0, false, true, true, 7);
