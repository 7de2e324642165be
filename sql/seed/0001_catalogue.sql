-- Catalogue rows of the foundation: the company row with working defaults, the home currency,
-- and the message classes the program reads at start-up.

insert into Mf_Cur(CurCode, CDesc, CurRate, IsFixedCur, docStatus) values ('RMB', '人民币', 1, true, 7);

insert into sys_Coinfo(CoCode, CDesc, Version, sysMaxUserNoticeLen, sysMaxMsgStrListCount, MaxDocHisLen,
                       MaxDocMemoLen, maxImageSize, MaxBomLevel, FixedCur, DefPayRate, SSLevel, MinProfitMargin,
                       MinKqCardDays, MinRoomBedDays, KqMinDaKaDif, KqMinChiDao, KqMinZaoTui, docStatus)
values ('CO', '我的公司', 0, 50, 20, 2000, 200, 500, 6, 'RMB', 0, 0.2, 0, 0, 0, 1, 0, 0, 7);

insert into sys_Msg(Class, Code, msgText, extCode) values
 ('DataType', 0, '文本', null), ('DataType', 1, '数值', null), ('DataType', 2, '日期时间', null),
 ('DataType', 3, '布尔', null), ('DataType', 4, '图片', null), ('DataType', 5, '备注', null),
 ('DataType', 9, '其他', null), ('DataType', 10, '无字段', null),
 ('OperatorType', 0, '等于', '='), ('OperatorType', 1, '不等于', '<>'), ('OperatorType', 2, '小于', '<'),
 ('OperatorType', 3, '大于', '>'), ('OperatorType', 4, '小于等于', '<='), ('OperatorType', 5, '大于等于', '>='),
 ('OperatorType', 6, '包含', 'like'), ('OperatorType', 61, '开头是', 'like'),
 ('OperatorType', 7, '为空', 'is null'), ('OperatorType', 8, '不为空', 'is not null'),
 ('JoinType', 0, '并且', 'And'), ('JoinType', 1, '或者', 'Or'),
 ('docStatus', 1, '编辑中', null), ('docStatus', 2, '提交复核', null), ('docStatus', 3, '被驳回复核', null),
 ('docStatus', 4, '已复核', null), ('docStatus', 5, '提交批准', null), ('docStatus', 6, '被驳回批准', null),
 ('docStatus', 7, '已批准', null), ('docStatus', 8, '申请失效', null), ('docStatus', 9, '已失效', null),
 ('docAction', 12, '提交复核', 'Chg'), ('docAction', 21, '撤回复核', 'Chg'), ('docAction', 23, '驳回复核', 'Chk'),
 ('docAction', 24, '复核', 'Chk'), ('docAction', 31, '重新编辑', 'Chg'), ('docAction', 41, '撤销复核', 'Chk'),
 ('docAction', 45, '提交批准', 'Chk'), ('docAction', 54, '撤回批准', 'Chk'), ('docAction', 56, '驳回批准', 'App'),
 ('docAction', 57, '批准', 'App'), ('docAction', 61, '重新编辑', 'Chg'), ('docAction', 71, '重置为编辑', 'App'),
 ('docAction', 78, '申请失效', 'Chg'), ('docAction', 87, '撤回失效申请', 'Chg'), ('docAction', 89, '确认失效', 'App'),
 ('docActionX', 15, '提交批准', 'Chg'), ('docActionX', 51, '撤回批准', 'Chg'), ('docActionX', 56, '驳回批准', 'App'),
 ('docActionX', 57, '批准', 'App'), ('docActionX', 61, '重新编辑', 'Chg'), ('docActionX', 71, '重置为编辑', 'App'),
 ('docActionX', 78, '申请失效', 'Chg'), ('docActionX', 87, '撤回失效申请', 'Chg'), ('docActionX', 89, '确认失效', 'App'),
 ('EventType', 1, '登录', 'login'), ('EventType', 2, '退出', 'logout'), ('EventType', 3, '系统错误', 'sys'),
 ('EventType', 4, '操作异常', 'Err'), ('EventType', 5, '升级附加操作失败', 'err'), ('EventType', 6, '管理操作', 'other'),
 ('EventType', 7, '新增', 'Ins'), ('EventType', 8, '修改', 'Chg'), ('EventType', 9, '删除', 'del'),
 ('EventType', 10, '打印', 'prn'), ('EventType', 11, '计算', 'Cal'), ('EventType', 12, '清除', 'Clr'),
 ('EventType', 13, '系统初始化', 'ini'),
 ('kqMachModel', 1, '标准考勤机', null), ('kqMachModel', 2, '指纹考勤机', null),
 ('kqMachFType', 1, '上下班考勤', null), ('kqMachFType', 2, '就餐', null), ('kqMachFType', 3, '门禁', null);
