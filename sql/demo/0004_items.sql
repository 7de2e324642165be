-- The demo company's items: class codes of two characters without a separator, items numbered
-- in four digits after a '-' ("0101-0001"), a class tree of raw materials, semi-finished parts,
-- products, moulds and office supplies, some three hundred items and a few moulds with the
-- parts one shot makes.
update sys_Coinfo set MfClassLen = 2, MfClassSeparator = '', MfCodeLen = 4, MfCodeSeparator = '-', MfRepCheckRate = 0;

insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc, docNum, docStatus, CrBy, CrDate) values
 ('01', '01', '', 0, 0, '原材料', 'IC0001', 7, 'sys', korvane_now()),
 ('0101', '01', '01', 1, 0, '塑胶原料', 'IC0002', 7, 'sys', korvane_now()),
 ('0102', '02', '01', 1, 0, '五金件', 'IC0003', 7, 'sys', korvane_now()),
 ('0103', '03', '01', 1, 0, '电子元件', 'IC0004', 7, 'sys', korvane_now()),
 ('0104', '04', '01', 1, 0, '包装材料', 'IC0005', 7, 'sys', korvane_now()),
 ('02', '02', '', 0, 0, '半成品', 'IC0006', 7, 'sys', korvane_now()),
 ('0201', '01', '02', 1, 0, '注塑件', 'IC0007', 7, 'sys', korvane_now()),
 ('0202', '02', '02', 1, 0, '组件', 'IC0008', 7, 'sys', korvane_now()),
 ('03', '03', '', 0, 0, '成品', 'IC0009', 7, 'sys', korvane_now()),
 ('0301', '01', '03', 1, 0, '小家电', 'IC0010', 7, 'sys', korvane_now()),
 ('0302', '02', '03', 1, 0, '塑胶玩具', 'IC0011', 7, 'sys', korvane_now()),
 ('04', '04', '', 0, 0, '模具', 'IC0012', 7, 'sys', korvane_now()),
 ('0401', '01', '04', 1, 0, '注塑模具', 'IC0013', 7, 'sys', korvane_now()),
 ('05', '05', '', 0, 0, '行政用品', 'IC0014', 7, 'sys', korvane_now()),
 ('0501', '01', '05', 1, 0, '办公用品', 'IC0015', 7, 'sys', korvane_now()),
 ('11', '11', '', 0, 1, '客户专用件', 'IC0016', 7, 'sys', korvane_now()),
 ('1101', '01', '11', 1, 1, '华美电器专用件', 'IC0017', 7, 'sys', korvane_now());
update sys_docNum set nextSn = 18 where ModCode = 200230;

-- Each class: its names, its 规格 values, material type, unit, weight (kg), lead time,
-- flags and the reporting class of its special-purpose items; every name with every
-- 规格 value once.
insert into Mf_ItemMast(SerCode, UpCode, CurCode, serType, mfClass, CDesc, Model, Spec, Type, BasUom, EngUom, EngUomRate, PrUom,
                        PrUomRate, PlanType, PlanDay, SafeQty, Material, Color, Wt, IsMould, IsByProduct, IsConsMat, BasUomMustInt,
                        docNum, docStatus, CrBy, CrDate)
select c.code || '-' || lpad(g::text, 4, '0'), c.code, lpad(g::text, 4, '0'), c.sertype, c.mfclass,
       c.names[1 + (g - 1) % array_length(c.names, 1)],
       c.model || lpad(g::text, 3, '0'),
       c.specs[1 + ((g - 1) / array_length(c.names, 1)) % array_length(c.specs, 1)],
       c.type, c.uom, c.uom, 1, c.pruom, c.prrate, c.plantype, c.planday, c.safeqty, c.material,
       (array['BK', 'WH', 'RD', 'BL', 'GY'])[1 + g % 5], round((c.wt * (1 + (g % 7) * 0.15))::numeric, 4),
       false, false, c.cons, c.mustint,
       null, 7, 'sys', korvane_now()
from (values
  ('0101', 0, '0101', array['ABS塑胶粒', 'PP塑胶粒', 'PC塑胶粒', 'POM塑胶粒', 'PA66塑胶粒'], array['通用级', '阻燃级', '高光级', '耐候级'],
   'RM', 2, 'KG', 'BAG', 25, 1, 15, 500, 'ABS', 1.0, false, false),
  ('0102', 0, '0102', array['十字盘头螺丝', '自攻螺丝', '六角螺母', '平垫片', '弹簧垫片', '拉簧', '压簧', '铜螺柱'],
   array['M2.5×6', 'M3×8', 'M3×10', 'M4×12', 'M5×16'], 'HW', 2, 'PCS', 'BOX', 1000, 0, 7, 0, 'STEEL', 0.002, false, true),
  ('0103', 0, '0103', array['贴片电阻', '贴片电容', '电解电容', '二极管', '三极管', '轻触开关', '发光二极管', '保险丝'],
   array['0603', '0805', '1206', '插件', '大功率'], 'EC', 2, 'PCS', 'REEL', 5000, 0, 20, 0, null, 0.0005, false, true),
  ('0104', 0, '0104', array['彩盒', '外箱', '吸塑盒', 'PE胶袋', '珍珠棉', '说明书'], array['小号', '中号', '大号', '特大号'],
   'PK', 2, 'PCS', 'PCS', 1, 1, 10, 200, 'PAPER', 0.05, false, true),
  ('0201', 0, '0201', array['前壳', '后壳', '底座', '按键', '旋钮', '支架', '面板', '电池盖', '灯罩', '装饰圈'],
   array['白色', '黑色', '红色', '透明'], 'IN', 1, 'PCS', 'PCS', 1, 0, 3, 0, 'ABS', 0.035, false, true),
  ('0202', 0, '0202', array['控制板组件', '电源板组件', '电机组件', '发热盘组件', '开关组件', '显示组件'],
   array['A版', 'B版', 'C版', 'D版'], 'AS', 1, 'SET', 'SET', 1, 0, 5, 0, null, 0.2, false, true),
  ('0301', 0, '0301', array['电热水壶', '榨汁机', '电饭煲', '电吹风', '加湿器', '空气炸锅', '电风扇', '吸尘器'],
   array['标准型', '豪华型', '迷你型', '出口型'], 'FG', 0, 'SET', 'SET', 1, 0, 0, 0, null, 1.8, false, true),
  ('0302', 0, '0302', array['积木套装', '遥控车', '拼装飞机', '过家家厨房', '音乐电子琴', '磁力片', '泡泡机', '拼图'],
   array['小盒', '中盒', '大盒', '礼盒'], 'TY', 0, 'SET', 'SET', 1, 0, 0, 0, null, 0.6, false, true),
  ('0501', 0, '0501', array['A4复印纸', '中性笔', '文件夹', '订书机', '计算器', '笔记本', '便利贴', '胶水', '剪刀', '白板笔'],
   array['普通', '加厚', '精装'], 'OF', 2, 'PCS', 'PCS', 1, 0, 3, 0, null, 0.1, true, true),
  ('1101', 1, '0201', array['华美前壳', '华美后壳', '华美面板', '华美按键', '华美支架', '华美装饰件'],
   array['HM-01', 'HM-02', 'HM-03'], 'HM', 1, 'PCS', 'PCS', 1, 0, 5, 0, 'PC', 0.04, false, true)
) as c(code, sertype, mfclass, names, specs, model, type, uom, pruom, prrate, plantype, planday, safeqty, material, wt, cons, mustint)
cross join lateral generate_series(1, array_length(c.names, 1) * array_length(c.specs, 1)) g;

-- The moulds: each makes some of the moulded parts, one to four a shot.
insert into Mf_ItemMast(SerCode, UpCode, CurCode, serType, mfClass, CDesc, Model, Spec, Type, BasUom, EngUom, EngUomRate, PrUom,
                        PrUomRate, PlanType, PlanDay, Material, Wt, IsMould, InjMacRate, InjCycleTime, InjSkRate, docStatus, CrBy, CrDate)
select '0401-' || lpad(g::text, 4, '0'), '0401', lpad(g::text, 4, '0'), 0, '0401',
       (array['前壳模', '后壳模', '底座模', '按键模', '旋钮模', '支架模', '面板模', '电池盖模', '灯罩模', '装饰圈模'])[g],
       'MD' || lpad(g::text, 3, '0'), '一出' || (1 + g % 4) || '穴', 1, 'SET', 'SET', 1, 'SET', 1, 0, 45, 'P20', 850, true,
       (array['120T', '160T', '200T'])[1 + g % 3], 25 + g * 2, 0.08, 7, 'sys', korvane_now()
from generate_series(1, 10) g;

insert into Mf_ItemMould(Mid, Sn, mfSerID, Qty, Remark)
select m.Sid, 1, p.Sid, 1 + (m.Sid % 4), '主件'
from Mf_ItemMast m
join Mf_ItemMast p on p.UpCode = '0201' and p.CurCode = m.CurCode
where m.UpCode = '0401';

insert into Mf_ItemMould(Mid, Sn, mfSerID, Qty, Remark)
select m.Sid, 2, p.Sid, 2, '配件'
from Mf_ItemMast m
join Mf_ItemMast p on p.UpCode = '0201' and p.CurCode = lpad((m.CurCode::text::int + 10)::text, 4, '0')
where m.UpCode = '0401' and m.CurCode::text::int <= 4;

-- One shot weighs its parts and a tenth more for the sprue.
update Mf_ItemMast A set InjGrossWeight = round(B.parts * 1.1, 2)
from (select I.Mid, sum(I.Qty * P.Wt * 1000) as parts from Mf_ItemMould I join Mf_ItemMast P on P.Sid = I.mfSerID group by I.Mid) B
where B.Mid = A.Sid;

update Mf_ItemMast set docNum = 'IT' || lpad(Sid::text, 6, '0') where docNum is null;
update sys_docNum set nextSn = (select count(*) + 1 from Mf_ItemMast) where ModCode = 200240;
