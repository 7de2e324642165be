-- The report catalogue: its registry row (report definitions are documents with their
-- parameters as item rows), the administrators' rights and its numbering record.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, CheckKey, DocFldName, docStatus)
values (100142, '报表设置', '1', 42, 'RP', false, true, 'sys_xlsRepts', 'sys_xlsParams', '报表参数',
        'RptName', '报表名称', false, 'docNum', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 100142, true, true, true, true, true, true, true, true, true, true);

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, DocInFlowCanModify, DocInFlowCanDelete, docStatus)
values (100142, '报表', 'RP:YY:SN', 1, 1, 4, 1, false, true, true, 7);
