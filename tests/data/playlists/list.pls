[playlist]
PlaylistName=Rock & Roll
File1=AC & DC/live <1>.mp3
Title1=AC/DC & Friends <Live>
Length1=241
File2=Motörhead/ace.flac
Title2=Motörhead
Length2=169
File3=東京.ogg
Title3=東京
Length3=0
NumberOfEntries=3
Version=2
