import { render } from 'preact';
import { AppRoot } from './AppRoot';
import './styles.css';

const root = document.getElementById('root');
if (!root) throw new Error('Missing #root element');
render(<AppRoot />, root);
