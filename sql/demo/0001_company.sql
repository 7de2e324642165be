-- The demo company.
update sys_Coinfo set CoCode = 'KVM', CDesc = '科万精密制造有限公司', State = '中国', Prov = '广东省',
       City = '东莞市', Town = '长安镇', Street = '振安中路88号', ZipCode = '523850', TelNo = '0769-85550000',
       CoPrnTitle1 = '科万精密制造有限公司', CoPrnTitle2 = 'KORVANE PRECISION MANUFACTURING CO., LTD.',
       Notice = '欢迎使用Korvane演示数据库', qryInterval = 1000, qryRepeatCount = 5, ShowMsgToUser = true;

insert into Mf_Cur(CurCode, CDesc, CurRate, IsFixedCur, docStatus) values
 ('USD', '美元', 7.1, false, 7), ('HKD', '港币', 0.91, false, 7), ('EUR', '欧元', 7.8, false, 7);

insert into Kq_Mach(Mid, Sn, MachNo, FType, MachModel, Note)
select Sid, 1, '01', 1, 1, '大门考勤机' from sys_Coinfo;

insert into sys_UserNotice(NoticeDate, UserCode, TextMsg) values
 (korvane_now() - interval '1 hour', 'sys', '本周五下午三点召开生产协调会，请各部门主管准时参加。'),
 (korvane_now() - interval '10 minutes', 'sys', '仓库盘点将于月底进行，请提前整理库位。');

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, docStatus)
values (100110, '公司资料', 'CO:YY:MM-:SN', 1, 1, 3, 2, false, 7);
