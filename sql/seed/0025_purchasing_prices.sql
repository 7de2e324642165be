-- Purchasing: the registry rows of the purchase price list and its query, the supplier goods
-- settings, the requisition and its two queries, the requisition kinds, the administrators'
-- rights, the numbering records and the relations that keep what they name from deletion.

insert into sys_Msg(Class, Code, msgText) values ('ReqType', 0, '非制令计划'), ('ReqType', 1, '制令计划');

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        locFldName, ItemPrcFldNameA, ItemAmtFldNameA, UseExtendButton, docStatus) values
 (500110, '采购价目表', '5', 110, 'PP', false, true, 'Pur_CatMain', 'Pur_CatItem', '价目物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', null, 'Up', null, true, 7),
 (500113, '供应商货物设定', '5', 113, 'VG', false, true, 'Pur_PrvMain', null, null, 'docNum', '文件编号',
  null, null, false, 'docNum', null, null, null, null, true, 7),
 (500117, '请购单', '5', 117, 'PR', false, true, 'Pur_ReqMain', 'Pur_ReqItem', '请购物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'locCode', null, null, true, 7);
update sys_ModList set PrcFldNameA = 'VenPrc' where ModCode = 500113;

-- The queries; they have no documents of their own.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, docStatus)
values (500115, '采购价目表查询', '5', 115, true, true, 'Pur_CatItem', 7),
       (500415, '请购单查询', '5', 415, true, true, 'Pur_ReqMain', 7),
       (500417, '请购进度查询', '5', 417, true, true, 'Pur_ReqMain', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
select 'Admins', M.ModCode, true, true, true, true, true, true, true, true, true, true
from (values (500110), (500113), (500115), (500117), (500415), (500417)) as M(ModCode)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of them until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G
cross join (values (500110), (500113), (500115), (500117), (500415), (500417)) as M(ModCode)
on conflict do nothing;

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus) values
 (500110, '采购价目表', 'PP:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 0, 7),
 (500113, '供应商货物设定', 'VG:SN', 1, 1, 6, 0, false, false, false, true, true, 0, 7),
 (500117, '请购单', 'PR:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 0, 7);

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (500110, 1, 'Cur', null, 100125, 'CurCode', '币种'),
             (500110, 2, null, 'mfSerID', 200240, 'Sid', '物料'),
             (500113, 1, 'VenCode', null, 200190, 'UnitCode', '供应商'),
             (500113, 2, 'Cur', null, 100125, 'CurCode', '币种'),
             (500113, 3, 'mfSerID', null, 200240, 'Sid', '物料'),
             (500117, 1, 'locCode', null, 200140, 'LocCode', '申请地点'),
             (500117, 2, 'PlnJob', null, 400150, 'docNum', '制令单'),
             (500117, 3, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
