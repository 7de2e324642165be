-- The module groups of the navigation tree and the registry rows of the system's own modules.

insert into sys_ModGroup(GrpCode, GrpDesc, GrpSn, IsBuiltIn, docStatus) values
 ('1', '系统管理', 10, true, 7), ('2', '基础资料', 20, true, 7), ('3', '销售管理', 30, true, 7),
 ('4', '生产计划', 40, true, 7), ('5', '采购管理', 50, true, 7), ('6', '生产管理', 60, true, 7),
 ('7', '库存管理', 70, true, 7), ('8', '人事考勤', 80, true, 7), ('9', '财务薪资', 90, true, 7);

update sys_ModList set GrpCode = '1', DocFldName = 'CoCode', KeyFldName = 'CoCode', KeyFldCDesc = '公司代码'
where ModCode = 100110;

insert into sys_Msg(Class, Code, msgText) values
 ('snCyCleType', 0, '永远'), ('snCyCleType', 1, '按年'), ('snCyCleType', 2, '按月'), ('snCyCleType', 3, '按日'),
 ('docIOType', 0, '不影响库存'), ('docIOType', 1, '支出'), ('docIOType', 2, '收入'), ('docIOType', 3, '盘点表'),
 ('docFaType', 0, '不影响财务'), ('docFaType', 1, '实际收入'), ('docFaType', 2, '实际支出'), ('docFaType', 3, '资金盘点'),
 ('docFaType', 4, '预算收入'), ('docFaType', 5, '预算支出'),
 ('BaseFormType', 0, '列表窗口'), ('BaseFormType', 1, '编辑窗口'), ('BaseFormType', 2, '查看窗口'), ('BaseFormType', 3, '快速选择窗口');
