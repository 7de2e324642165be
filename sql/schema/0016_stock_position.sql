-- The stock position of one location (a list asked about one location, an approval's check)
-- reads that location's documents and counts of the period, not every location's.
create index Inv_AdjMain_locCode on Inv_AdjMain(locCode, FDate);
create index Inv_SttMain_locCode on Inv_SttMain(locCode, FDate);
create index Pm_SStMain_VenCode on Pm_SStMain(VenCode, FDate);
