import { render } from 'preact';
import './styles.css';

const root = document.getElementById('root');
if (!root) throw new Error('Missing #root element');
render(<div style={{ fontFamily: 'DM Sans', padding: 24 }}>Velmoran</div>, root);
