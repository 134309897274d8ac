function GetDBs() { PlintorAnswer(2, 'X'
