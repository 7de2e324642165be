-- The demo company's partners and code tables: customers, vendors and subcontractors with
-- their contacts, the departments that own the stock locations, currencies beside the home
-- currency RMB, units, partner groups, materials, colours, payment terms, accounting subjects
-- and injection-machine classes.

insert into Mf_Cur(CurCode, CDesc, CurRate, IsFixedCur, docStatus) values
 ('JPY', '日元', 0.0478, false, 7), ('GBP', '英镑', 9.05, false, 7), ('TWD', '新台币', 0.22, false, 1);

insert into Mf_Uom(UomCode, CDesc, Remark, docStatus) values
 ('PCS', '个', '计件', 7), ('SET', '套', null, 7), ('KG', '公斤', '原料按重量计', 7), ('G', '克', null, 7),
 ('M', '米', null, 7), ('ROLL', '卷', '胶带、薄膜', 7), ('BOX', '箱', '外箱包装', 7), ('PR', '双', null, 7),
 ('L', '升', '油漆、溶剂', 7), ('SHT', '张', '纸品、板材', 7), ('BAG', '包', '原料包装，每包25公斤', 7);

insert into Mf_UnitGroup(UGCode, CDesc, Remark, docStatus) values
 ('G01', '华南客户', '广东、广西、福建', 7), ('G02', '华东客户', '江浙沪', 7), ('G03', '海外客户', '港澳台及海外', 7),
 ('G04', '原料供应商', '塑胶原料、钢材', 7), ('G05', '外发加工厂', '电镀、丝印、喷涂', 7), ('G06', '包材供应商', null, 7);

insert into Mf_Material(MatCode, CDesc, Remark, docStatus) values
 ('ABS', 'ABS塑料', '外壳常用', 7), ('PP', '聚丙烯PP', null, 7), ('PC', '聚碳酸酯PC', '透明件', 7),
 ('PA66', '尼龙PA66', '加30%玻纤', 7), ('POM', '聚甲醛POM', '齿轮、卡扣', 7), ('PE', '聚乙烯PE', null, 7),
 ('SUS304', '不锈钢304', null, 7), ('AL6061', '铝合金6061', null, 7), ('SPCC', '冷轧钢板SPCC', null, 7);

insert into Mf_Color(ColCode, CDesc, Remark, docStatus) values
 ('BK', '黑色', null, 7), ('WH', '白色', null, 7), ('GY', '灰色', null, 7), ('RD', '红色', null, 7), ('BL', '蓝色', null, 7),
 ('TR', '透明', null, 7), ('BG', '米色', null, 7), ('SV', '银色', '电镀', 7), ('GD', '金色', '电镀', 7), ('NT', '本色', '不加色粉', 7);

insert into Mf_PayTerm(PTCode, CDesc, PayDays, Remark, docStatus) values
 ('CASH', '现金', 0, null, 7), ('COD', '货到付款', 0, null, 7), ('N30', '月结30天', 30, null, 7),
 ('N60', '月结60天', 60, '大客户', 7), ('N90', '月结90天', 90, null, 7), ('TT', '电汇预付', 0, '海外客户', 7),
 ('LC60', '信用证60天', 60, '即期或远期信用证', 7);

insert into Fa_Class(FaCode, CDesc, docStatus) values
 ('1001', '库存现金', 7), ('1002', '银行存款', 7), ('1122', '应收账款', 7), ('1123', '预付账款', 7), ('1403', '原材料', 7),
 ('1405', '库存商品', 7), ('2202', '应付账款', 7), ('2203', '预收账款', 7), ('5001', '生产成本', 7), ('5101', '制造费用', 7),
 ('6001', '主营业务收入', 7), ('6401', '主营业务成本', 7), ('6601', '销售费用', 7), ('6602', '管理费用', 7);

insert into Cst_InjMacRate(Code, Name, macSize, dayRate, wHours, curCode, Remark, docStatus) values
 ('J080', '80吨注塑机', 80, 960, 22, 'RMB', '小件、按键', 7),
 ('J120', '120吨注塑机', 120, 1200, 22, 'RMB', null, 7),
 ('J160', '160吨注塑机', 160, 1450, 22, 'RMB', null, 7),
 ('J220', '220吨注塑机', 220, 1800, 22, 'RMB', '面壳、底壳', 7),
 ('J280', '280吨注塑机', 280, 2200, 22, 'RMB', null, 7),
 ('J350', '350吨注塑机', 350, 2700, 20, 'RMB', null, 7),
 ('J450', '450吨注塑机', 450, 3400, 20, 'RMB', '大件，需双人操作', 7);

-- The departments that own the locations (the human resources modules complete them).
insert into zlDept(Code, UpCode, TreeLevel, Name, Manager, docStatus) values
 ('01', null, 1, '总经理室', '陈志强', 7), ('02', null, 1, '生产部', '刘建华', 7), ('0201', '02', 2, '注塑车间', '黄伟', 7),
 ('0202', '02', 2, '装配车间', '李秀英', 7), ('03', null, 1, '仓储部', '王丽', 7), ('04', null, 1, '采购部', '张敏', 7),
 ('05', null, 1, '销售部', '赵军', 7), ('06', null, 1, '品质部', '周海燕', 7), ('07', null, 1, '财务部', '吴静', 7)
on conflict do nothing;

insert into Mf_Loc(LocCode, CDesc, Type, DeptCode, IsFrozen, Remark, docStatus) values
 ('W01', '原料仓', 0, '03', false, '塑胶原料、色粉', 7),
 ('W02', '成品仓', 0, '03', false, null, 7),
 ('W03', '包材仓', 0, '03', false, '纸箱、胶袋、说明书', 7),
 ('W04', '五金仓', 0, '03', false, '螺丝、弹簧、五金件', 7),
 ('W09', '不良品仓', 0, '06', true, '待品质判定，冻结', 7),
 ('S01', '注塑车间线边仓', 1, '0201', false, null, 7),
 ('S02', '装配车间线边仓', 1, '0202', false, null, 7),
 ('X01', '外发在制', 2, '04', false, '发往外发加工厂的物料', 7),
 ('X02', '样品室', 2, '05', false, null, 7);

-- Every user has a right row on every location; the administrators may use them all.
insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
select U.UserCode, L.LocCode, G, G, G, G, G, G, G, G, G, G
from sys_User U cross join Mf_Loc L cross join lateral (select U.GrpCode = 'Admins' as G) A
on conflict do nothing;

insert into MF_Unit(UnitCode, SimpCode, UnitGroup, CDesc, Status, CAddr, Contact, Solute, TelNo, FaxNo, EMail, PayTerm, Cur,
                    IsCus, IsVen, IsSubCont, IsCertVen, State, Prov, City, Town, Street, MainBusiness, docStatus) values
 ('C001', 'HH', 'G01', '东莞市华辉电子有限公司', 0, '12号', '林国栋', 3, '0769-85331288', '0769-85331289',
  'lingd@huahui-elec.cn', 'N60', 'RMB', true, false, false, false, '中国', '广东省', '东莞市', '长安镇', '振安东路', '电子产品组装、遥控器', 7),
 ('C002', 'HD', 'G01', '深圳市宏达通讯设备有限公司', 0, 'A栋', '郑晓燕', 1, '0755-27381100', '0755-27381101',
  'purchase@hongda-tel.com', 'N30', 'RMB', true, false, false, false, '中国', '广东省', '深圳市', '宝安区', '凤凰工业区', '通讯设备、路由器外壳', 7),
 ('C003', 'MJ', 'G01', '广州美家电器有限公司', 0, '8号', '何志明', 0, '020-34556677', '020-34556678',
  'hezm@meijia-ea.com', 'N60', 'RMB', true, false, false, false, '中国', '广东省', '广州市', '番禺区', '创新路', '小家电：电饭煲、电水壶', 7),
 ('C004', 'JY', 'G02', '苏州精益汽车部件有限公司', 0, '328号', '沈立新', 3, '0512-62889900', null,
  'shenlx@jingyi-auto.com', 'N90', 'RMB', true, false, false, false, '中国', '江苏省', '苏州市', '工业园区', '星湖街', '汽车内饰件', 7),
 ('C005', 'YX', 'G03', '香港永信贸易有限公司', 0, '55号丰利中心18楼', '陈嘉欣', 2, '852-23456789', '852-23456790',
  'kayan@wingshun-trading.hk', 'TT', 'HKD', true, false, false, false, '中国香港', null, '香港', '观塘', '开源道', '转口贸易', 7),
 ('C006', 'HQ', 'G03', '美国环球家电公司', 0, '1200 Commerce Drive, Columbus, Ohio, USA', 'David Miller', 0, '+1-614-5550123', null,
  'dmiller@globalhome.example', 'LC60', 'USD', true, false, false, false, '美国', null, '哥伦布', null, null, '家电品牌商', 1),
 ('V001', 'SY', 'G04', '东莞市塑源塑胶原料有限公司', 0, 'B区18号', '罗志伟', 3, '0769-87712345', '0769-87712346',
  'luozw@suyuan-plastic.cn', 'N30', 'RMB', false, true, false, true, '中国', '广东省', '东莞市', '樟木头镇', '塑胶原料市场', 'ABS、PP、PC原料代理', 7),
 ('V002', 'JD', 'G04', '宁波金达化工有限公司', 0, '66号', '袁海涛', 0, '0574-86851234', null,
  'yuanht@jinda-chem.com', 'N60', 'RMB', false, true, false, true, '中国', '浙江省', '宁波市', '北仑区', '新契路', '工程塑料、色母粒', 7),
 ('V003', 'HT', 'G04', '佛山市恒通五金制品厂', 0, '33号', '梁启明', 0, '0757-86678899', null,
  null, 'N30', 'RMB', false, true, false, false, '中国', '广东省', '佛山市', '南海区', '工业大道', '螺丝、弹簧、冲压件', 7),
 ('V004', 'LX', 'G06', '东莞市联兴纸品包装有限公司', 0, '', '蔡美玲', 1, '0769-85901122', '0769-85901123',
  'caiml@lianxing-pack.cn', 'N30', 'RMB', false, true, false, true, '中国', '广东省', '东莞市', '厚街镇', '赤岭工业区', '纸箱、彩盒、说明书', 7),
 ('V005', 'BY', 'G04', '上海博越模具钢材有限公司', 1, '1888号', '孙建国', 3, '021-56781234', null,
  'sunjg@boyue-steel.com', 'COD', 'RMB', false, true, false, false, '中国', '上海市', '上海市', '宝山区', '长江西路', '模具钢材（交期不稳，暂停交易）', 7),
 ('S001', 'HF', 'G05', '东莞市长安宏丰电镀厂', 0, '工业园', '钟永康', 0, '0769-85078899', null,
  null, 'N30', 'RMB', false, false, true, true, '中国', '广东省', '东莞市', '长安镇', '沙头南区', '塑胶电镀、真空镀', 7),
 ('S002', 'XY', 'G05', '东莞市虎门鑫艺丝印厂', 0, '', '邓小红', 1, '0769-88651234', null,
  'dxh@xinyi-print.cn', 'N30', 'RMB', false, false, true, false, '中国', '广东省', '东莞市', '虎门镇', '北栅工业区', '丝印、移印、镭雕', 7),
 ('S003', 'HS', 'G05', '惠州市华盛喷涂加工厂', 2, '长布村', '谢文斌', 0, '0752-3561122', null,
  null, 'COD', 'RMB', false, false, true, false, '中国', '广东省', '惠州市', '惠阳区', '新圩镇', '喷油、UV（已停止合作）', 7),
 ('M001', 'CL', 'G01', '深圳市创联科技有限公司', 0, '9栋', '许振东', 3, '0755-28012345', '0755-28012346',
  'xuzd@chuanglian-tech.com', 'N30', 'RMB', true, true, false, true, '中国', '广东省', '深圳市', '龙华区', '大富工业区', '既采购我司外壳，也供应电子板', 7);

insert into Mf_UnitContact(Mid, Sn, Name, Solute, Post, TelNo, TelExt, FaxNo, Mobile, YearOld, HomeAddr, BornAt)
select U.Sid, V.Sn, V.Name, V.Solute, V.Post, V.TelNo, V.TelExt, null, V.Mobile, V.YearOld, null, V.BornAt
from (values ('C001', 1, '林国栋', 3, '采购经理', '0769-85331288', '801', '13809261234', 42, '广东潮州'),
             ('C001', 2, '黄小玲', 2, '采购员', '0769-85331288', '805', '13922951122', 28, '湖南衡阳'),
             ('C001', 3, '吴志坚', 5, '品质工程师', '0769-85331288', '812', '13712345678', 35, '江西赣州'),
             ('C002', 1, '郑晓燕', 1, '采购主管', '0755-27381100', '2201', '13600011122', 33, '广东汕头'),
             ('C002', 2, '周斌', 0, '研发工程师', '0755-27381100', '2310', '13500022233', 30, '湖北武汉'),
             ('C003', 1, '何志明', 0, '供应链总监', '020-34556677', null, '13802233445', 45, '广东广州'),
             ('C004', 1, '沈立新', 3, '采购经理', '0512-62889900', '106', '13962112233', 40, '江苏苏州'),
             ('C005', 1, '陈嘉欣', 2, '业务', '852-23456789', null, '852-91234567', 26, '香港'),
             ('C006', 1, 'David Miller', 0, '采购经理', '+1-614-5550123', null, null, null, null),
             ('V001', 1, '罗志伟', 3, '销售经理', '0769-87712345', null, '13509876543', 38, '广东东莞'),
             ('V001', 2, '刘芳', 1, '跟单', '0769-87712345', '12', '13798765432', 27, '四川南充'),
             ('V002', 1, '袁海涛', 0, '华南区销售', '0574-86851234', null, '13857412345', 36, '浙江宁波'),
             ('V004', 1, '蔡美玲', 1, '业务主管', '0769-85901122', null, '13631234567', 34, '广东揭阳'),
             ('S001', 1, '钟永康', 0, '厂长', '0769-85078899', null, '13827233456', 50, '广东梅州'),
             ('S002', 1, '邓小红', 1, '业务', '0769-88651234', null, '13650123456', 31, '广西玉林'),
             ('M001', 1, '许振东', 3, '总经理', '0755-28012345', '8001', '13902345678', 47, '福建泉州'),
             ('M001', 2, '杨帆', 0, '采购', '0755-28012345', '8023', '13823456789', 29, '河南信阳'))
     as V(UnitCode, Sn, Name, Solute, Post, TelNo, TelExt, Mobile, YearOld, BornAt)
join MF_Unit U on U.UnitCode = V.UnitCode;

-- Numbers, stamps and history as the windows would have left them; the numbering records
-- continue after the rows above.
do $$
declare
    t record;
    n integer;
begin
    for t in select * from (values ('Mf_Cur', 100125, 'HB', 3, 'CurCode'), ('Fa_Class', 100126, 'KM', 4, 'FaCode'),
                                   ('Mf_Uom', 200120, 'JL', 3, 'UomCode'), ('Mf_Loc', 200140, 'DD', 3, 'LocCode'),
                                   ('Mf_Material', 200160, 'CZ', 3, 'MatCode'), ('Mf_Color', 200170, 'YS', 3, 'ColCode'),
                                   ('Mf_PayTerm', 200180, 'FK', 3, 'PTCode'), ('Mf_UnitGroup', 200185, 'ZB', 3, 'UGCode'),
                                   ('MF_Unit', 200190, 'DW', 5, 'UnitCode'), ('Cst_InjMacRate', 200210, 'JJ', 3, 'Code'))
                            as v(tbl, modcode, prefix, width, codecol) loop
        execute format('update %1$I as A set docNum = %2$L || lpad(N.rn::text, %3$s, ''0''), CrBy = ''sys'', '
                       'CrDate = korvane_now() - interval ''30 days'', '
                       'AppBy = case when A.docStatus = 7 then ''sys'' end, '
                       'AppDate = case when A.docStatus = 7 then korvane_now() - interval ''29 days'' end, '
                       'docHis = ''sys 新增'' '
                       'from (select Sid, row_number() over (order by %4$I) as rn from %1$I where docNum is null) N '
                       'where A.Sid = N.Sid', lower(t.tbl), t.prefix, t.width, lower(t.codecol));
        execute format('select count(*) from %I where docNum like %L', lower(t.tbl), t.prefix || '%') into n;
        update sys_docNum set nextSn = n + 1 where ModCode = t.modcode;
    end loop;
end
$$;
