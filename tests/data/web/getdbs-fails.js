function GetDBs() { PlintorAnswer(-5, 'cannot list'); }
