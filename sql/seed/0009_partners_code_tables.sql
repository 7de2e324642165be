-- Partners and the other master tables: their registry rows (the navigation tree
-- lists them), numbering records, catalogue texts, rights, and the relations through which
-- the delete guards find the rows other modules name.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, CheckKey, DocFldName, docStatus) values
 (100125, '货币资料', '1', 25, 'CUR', false, true, 'Mf_Cur', null, null, 'CurCode', '货币代码', true, 'CurCode', 7),
 (100126, '会计科目', '1', 26, 'FA', false, true, 'Fa_Class', null, null, 'FaCode', '科目代码', true, 'FaCode', 7),
 (200120, '计量单位', '2', 20, 'UOM', false, true, 'Mf_Uom', null, null, 'UomCode', '计量单位代码', true, 'UomCode', 7),
 (200140, '库存地点', '2', 40, 'LOC', false, true, 'Mf_Loc', null, null, 'LocCode', '地点代码', true, 'LocCode', 7),
 (200160, '物料材质', '2', 60, 'MAT', false, true, 'Mf_Material', null, null, 'MatCode', '材质代码', true, 'MatCode', 7),
 (200170, '物料颜色', '2', 70, 'COL', false, true, 'Mf_Color', null, null, 'ColCode', '颜色代码', true, 'ColCode', 7),
 (200180, '付款方式', '2', 80, 'PT', false, true, 'Mf_PayTerm', null, null, 'PTCode', '付款方式代码', true, 'PTCode', 7),
 (200185, '往来单位组别', '2', 85, 'UG', false, true, 'Mf_UnitGroup', null, null, 'UGCode', '组别代码', true, 'UGCode', 7),
 (200190, '往来单位', '2', 90, 'UN', false, true, 'MF_Unit', 'Mf_UnitContact', '业务联络人', 'UnitCode', '单位代码', true, 'UnitCode', 7),
 (200210, '注塑机级别', '2', 110, 'INJ', false, true, 'Cst_InjMacRate', null, null, 'Code', '级别代码', true, 'Code', 7);

-- The contacts query lists; it has no documents of its own.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, docStatus)
values (2001905, '业务联络人查询', '2', 91, true, true, 'Mf_UnitContact', 7);

-- Partners are approved before documents use them (directly, without a check), and an approved
-- partner may be set back to editing; the other tables are kept without approval, so their
-- rows, approved or not, are edited and deleted as they are.
insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, docStatus) values
 (100125, '货币', 'HB:SN', 1, 1, 3, 0, false, false, false, true, true, 7),
 (100126, '会计科目', 'KM:SN', 1, 1, 4, 0, false, false, false, true, true, 7),
 (200120, '计量单位', 'JL:SN', 1, 1, 3, 0, false, false, false, true, true, 7),
 (200140, '库存地点', 'DD:SN', 1, 1, 3, 0, false, false, false, true, true, 7),
 (200160, '材质', 'CZ:SN', 1, 1, 3, 0, false, false, false, true, true, 7),
 (200170, '颜色', 'YS:SN', 1, 1, 3, 0, false, false, false, true, true, 7),
 (200180, '付款方式', 'FK:SN', 1, 1, 3, 0, false, false, false, true, true, 7),
 (200185, '往来单位组别', 'ZB:SN', 1, 1, 3, 0, false, false, false, true, true, 7),
 (200190, '往来单位', 'DW:SN', 1, 1, 5, 0, true, true, true, false, false, 7),
 (200210, '注塑机级别', 'JJ:SN', 1, 1, 3, 0, false, false, false, true, true, 7);

-- Trading status (code 0 is the one a new partner gets) and forms of address of contacts.
insert into sys_Msg(Class, Code, msgText) values
 ('unitStatus', 0, '正常交易'), ('unitStatus', 1, '暂停交易'), ('unitStatus', 2, '停止交易'), ('unitStatus', 3, '潜在客户'),
 ('contactSolute', 0, '先生'), ('contactSolute', 1, '女士'), ('contactSolute', 2, '小姐'), ('contactSolute', 3, '经理'),
 ('contactSolute', 4, '总经理'), ('contactSolute', 5, '工程师');

-- Which columns of these tables name rows of the others: the partner's currency, payment term
-- and group, the machine class's currency.  Modules added later add their own rows here.
insert into sys_ModRelation(Mid, Sn, MainFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, D.Sid, V.RefFld, V.msgText
from (values (200190, 1, 'Cur', 100125, 'CurCode', '交易币种'),
             (200190, 2, 'PayTerm', 200180, 'PTCode', '付款方式'),
             (200190, 3, 'UnitGroup', 200185, 'UGCode', '组别'),
             (200210, 1, 'curCode', 100125, 'CurCode', '币种')) as V(Referring, Sn, MainFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;

-- Every group has a rights row for every module; the administrators hold every right.
insert into sys_Authorize(UserGrp, ModCode) select B.GrpCode, A.ModCode from sys_ModList A cross join sys_UserGrp B
on conflict do nothing;

update sys_Authorize set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true, Prc = true,
       Other = true, Ful = true
where ModCode in (100125, 100126, 200120, 200140, 200160, 200170, 200180, 200185, 200190, 2001905, 200210) and UserGrp = 'Admins';
