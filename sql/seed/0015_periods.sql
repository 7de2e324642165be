-- Finance periods: the registry row and numbering record of module 900100 and the
-- administrators' rights.  The inventory periods (700110) came with the stock.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, KeyFldName, KeyFldCDesc,
                        DocFldName, DateFldName, docStatus)
values (900100, '财务核算期', '9', 10, 'FS', false, true, 'Fa_Session', 'docNum', '核算期编号', 'Memo', 'Date0', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 900100, true, true, true, true, true, true, true, true, true, true);

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus)
values (900100, '财务核算期', 'FS:YY:SN', 1, 1, 3, 1, false, false, false, false, false, 0, 7);
